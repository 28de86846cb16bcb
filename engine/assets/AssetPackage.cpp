/*
 * Reads assets out of zip archives. Open shares one package per normalised path and lists its
 * entries once. ReadEntry returns the checked bytes of an entry, first trying to inflate it in a
 * single call and otherwise using libzip's stream. LoadAsset passes those bytes to the decoders
 * and caches the result, so repeated loads of an entry share one object.
 */
#include "engine/assets/AssetPackage.h"

#include <libdeflate.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/assets/AssetLoaders.h"

namespace engine {
namespace {

// Entries larger than this are refused: a damaged or hostile size field must not make us
// allocate gigabytes.
constexpr zip_uint64_t kMaxEntryBytes = 512ull << 20;

// These are owning pointers, so an opened package and its zip handle stay alive until
// ResetForTests or program exit, even when nobody else holds them.
std::unordered_map<std::string, std::shared_ptr<AssetPackage>>& OpenPackages() {
  static std::unordered_map<std::string, std::shared_ptr<AssetPackage>> m;
  return m;
}
int g_openCount = 0;

// Gives different spellings of a path one key: "data/x/../a.zip" and "data/a.zip" match when used
// from the same directory. This is done on the text alone, so symbolic links are not resolved.
std::string NormalPath(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : abs).lexically_normal().string();
}

std::string LastSegment(const std::string& name) {
  auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A deflated, unencrypted entry inflated in one call from its raw bytes and checked against its
// checksum; none when the entry is of another kind (libzip's own stream reads those).  A
// damaged entry gives an error text.
std::optional<std::string> InflateWhole(zip_t* zip, zip_uint64_t index, const zip_stat_t& st, std::string& damage) {
  // libzip fills in only the fields flagged in valid, so the flags must be tested before the
  // values are used.
  const zip_uint64_t need = ZIP_STAT_COMP_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE ||
      st.comp_size > kMaxEntryBytes)
    return std::nullopt;
  zip_file_t* f = zip_fopen_index(zip, index, ZIP_FL_COMPRESSED);
  if (!f) return std::nullopt;
  std::string raw(std::size_t(st.comp_size), '\0');
  zip_uint64_t got = 0;
  // zip_fread may deliver less than was asked for, hence the loop.
  while (got < st.comp_size) {
    zip_int64_t r = zip_fread(f, raw.data() + got, st.comp_size - got);
    if (r <= 0) break;
    got += zip_uint64_t(r);
  }
  zip_fclose(f);
  if (got != st.comp_size) {
    // An empty string together with a damage text means a broken entry, while nullopt means that
    // the caller should try the stream instead.
    damage = "short entry";
    return std::string();
  }
  // A libdeflate decompressor must not be used by two threads at once, so each thread allocates
  // its own and frees it when it ends.
  static thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) return std::nullopt;
  std::string out(std::size_t(st.size), '\0');
  size_t actual = 0;
  // Because actual is requested, output shorter than the buffer still counts as success, so the
  // length is compared as well.
  if (libdeflate_deflate_decompress(inflater.get(), raw.data(), raw.size(), out.data(), out.size(), &actual) !=
          LIBDEFLATE_SUCCESS ||
      actual != out.size()) {
    damage = "Compression error";
    return std::string();
  }
  // Reading the raw compressed bytes bypasses libzip's own checksum test, so it is done here.
  if (libdeflate_crc32(0, out.data(), out.size()) != st.crc) {
    damage = "CRC error";
    return std::string();
  }
  return out;
}

std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

}  // namespace

struct AssetPackage::Impl {
  zip_t* zip = nullptr;
  std::vector<std::string> names;                       // archive order
  std::unordered_map<std::string, zip_uint64_t> index;  // name -> entry index
  ~Impl() {
    if (zip) zip_discard(zip);  // read-only: nothing to write back
  }
};

AssetPackage::AssetPackage(std::string path) : m_path(std::move(path)), m_impl(std::make_unique<Impl>()) {}
AssetPackage::~AssetPackage() = default;

// Failed opens are not remembered, so a later call tries again. The error pointer may be null.
std::shared_ptr<AssetPackage> AssetPackage::Open(const std::string& path, std::string* error) {
  const std::string key = NormalPath(path);
  auto& open = OpenPackages();
  if (auto it = open.find(key); it != open.end()) return it->second;

  std::error_code ec;
  if (!std::filesystem::is_regular_file(key, ec)) {
    if (error) *error = "no package file " + path;
    return nullptr;
  }
  int code = 0;
  // CHECKCONS catches truncated and inconsistent archives at open time rather than mid-game.
  zip_t* z = zip_open(key.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  // Counts calls to zip_open, failed ones included. Packages served from the map and paths without
  // a file do not count.
  ++g_openCount;
  if (!z) {
    if (error) *error = "cannot open package " + path + ": " + ZipErrorText(code);
    return nullptr;
  }
  std::shared_ptr<AssetPackage> pkg(new AssetPackage(key));
  // From here on the package owns the handle and closes it in ~Impl.
  pkg->m_impl->zip = z;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!name) continue;
    std::string s(name);
    if (s.empty() || s.back() == '/') continue;  // folder entries
    pkg->m_impl->names.push_back(s);
    // The stored number is the position in the archive, which differs from the position in names
    // once folder entries have been skipped.
    pkg->m_impl->index.emplace(s, zip_uint64_t(i));
  }
  open.emplace(key, pkg);
  return pkg;
}

int AssetPackage::openCount() { return g_openCount; }

void AssetPackage::ResetForTests() {
  OpenPackages().clear();
  g_openCount = 0;
}

bool AssetPackage::Contains(const std::string& entry) const { return m_impl->index.count(entry) > 0; }

std::vector<std::string> AssetPackage::EntryNames() const { return m_impl->names; }

// A full file name match anywhere wins over a match without extension, so there are two passes.
// "icon" finds "ui/icon.png" only if no entry's last segment is exactly "icon". Within a pass the
// first entry in archive order is returned.
std::string AssetPackage::FindEntryByName(const std::string& name) const {
  if (name.empty()) return {};
  for (const auto& n : m_impl->names)
    if (LastSegment(n) == name) return n;
  for (const auto& n : m_impl->names) {
    std::string last = LastSegment(n);
    auto dot = last.find_last_of('.');
    if (dot != std::string::npos && last.compare(0, dot, name) == 0 && dot == name.size()) return n;
  }
  return {};
}

std::optional<std::string> AssetPackage::ReadEntry(const std::string& entry, std::string* error) const {
  auto it = m_impl->index.find(entry);
  if (it == m_impl->index.end()) {
    if (error) *error = "no entry " + entry + " in " + m_path;
    return std::nullopt;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(m_impl->zip, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    if (error) *error = "cannot stat " + entry + " in " + m_path;
    return std::nullopt;
  }
  // Must come before both read paths, since each allocates st.size bytes up front.
  if (st.size > kMaxEntryBytes) {
    if (error) *error = "entry too large: " + entry;
    return std::nullopt;
  }
  std::string damage;
  // No value means the entry is not suited to the fast path and the stream below takes over. A
  // value counts as content only when damage is empty, because a valid entry may itself be empty.
  if (auto whole = InflateWhole(m_impl->zip, it->second, st, damage)) {
    if (damage.empty()) return whole;
    if (error) *error = "damaged entry " + entry + " in " + m_path + ": " + damage;
    return std::nullopt;
  }
  zip_file_t* f = zip_fopen_index(m_impl->zip, it->second, 0);
  if (!f) {
    if (error) *error = "cannot read " + entry + " in " + m_path + ": " + zip_strerror(m_impl->zip);
    return std::nullopt;
  }
  std::string out(std::size_t(st.size), '\0');
  zip_uint64_t got = 0;
  bool ok = true;
  while (got < st.size) {
    zip_int64_t r = zip_fread(f, out.data() + got, st.size - got);
    if (r <= 0) {
      ok = false;
      break;
    }
    got += zip_uint64_t(r);
  }
  // One more read reports a CRC mismatch at the end of the entry.
  char extra;
  if (ok && zip_fread(f, &extra, 1) != 0) ok = false;
  // The error text belongs to f, so it has to be read before the file is closed.
  if (!ok && error) *error = "damaged entry " + entry + " in " + m_path + ": " + zip_file_strerror(f);
  zip_fclose(f);
  if (!ok) return std::nullopt;
  return out;
}

// The cache is keyed by entry, so a later call with another uri gets the same object, still
// carrying the first uri. Failures are not cached and are tried again.
std::shared_ptr<Asset> AssetPackage::LoadAsset(const std::string& entry, const std::string& uri, std::string* error) {
  if (auto it = m_loaded.find(entry); it != m_loaded.end()) return it->second;
  auto bytes = ReadEntry(entry, error);
  if (!bytes) return nullptr;
  AssetSource src;
  src.uri = uri;
  src.entry = entry;
  // For "ui/hud.spriteatlas" this is "ui/". Without a slash, npos + 1 wraps to 0 and the folder is
  // empty, which means the archive root.
  const std::string folder = entry.substr(0, entry.find_last_of('/') + 1);
  src.readSibling = [this, folder](const std::string& rel) { return ReadEntry(folder + rel); };
  // Counts attempts, including those that fail to decode, but not cache hits.
  ++m_decodes;
  auto asset = AssetLoaders::Decode(*bytes, src, error);
  if (!asset) return nullptr;
  asset->uri = uri;
  m_loaded.emplace(entry, asset);
  return asset;
}

}  // namespace engine
