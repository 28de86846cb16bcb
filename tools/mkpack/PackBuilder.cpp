/*
 * Zips a folder of files into one archive, describes that archive by digest and size, records the
 * description in a JSON list on disk and signs the list. The steps share nothing in memory but the
 * PackEntry, so each reads the file the step before it left behind. A pack must therefore be
 * finished before MakeEntry measures it, and the list must have its last change before SignList
 * runs. Failures come back as false or an empty optional, with the reason in the error string.
 */
#include "tools/mkpack/PackBuilder.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/WholeFile.h"
#include "engine/crypto/Digest.h"
#include "engine/crypto/Signature.h"

namespace fs = std::filesystem;

namespace mkpack {

namespace {

// Returns false in every case, so a caller can set the reason and leave in one statement; a null
// `error` just drops the text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// AddToList finds older packs by the resVersion key written here, so the two must change together.
nlohmann::json PackEntry::ToJson() const {
  return {{"resVersion", resVersion}, {"md5", md5}, {"size", size}, {"url", url}};
}

bool BuildPack(const std::string& srcDir, const std::string& outZip, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(srcDir, ec)) return Fail(error, srcDir + " is not a folder");
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(srcDir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The status is that of the link itself, so a link to a regular file is not taken for one and
    // is left out below.
    auto st = it->symlink_status(ec);
    if (fs::is_directory(st)) continue;
    std::string rel = fs::relative(it->path(), srcDir, ec).generic_string();
    if (!fs::is_regular_file(st)) {
      std::fprintf(stderr, "mkpack: leaving out %s (not a regular file)\n", rel.c_str());
      continue;
    }
    files.push_back(rel);
  }
  if (ec) return Fail(error, "cannot list " + srcDir + ": " + ec.message());
  // Directory iteration has no defined order; sorting fixes the entry order, which the pack's md5
  // depends on.
  std::sort(files.begin(), files.end());

  fs::remove(outZip, ec);
  int code = 0;
  zip_t* z = zip_open(outZip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return Fail(error, "cannot create " + outZip);
  for (const auto& rel : files) {
    const std::string full = (fs::path(srcDir) / rel).string();
    // libzip only notes the path here and reads the file in zip_close, so the folder must stay
    // unchanged until then.
    zip_source_t* src = zip_source_file(z, full.c_str(), 0, 0);
    if (!src) {
      zip_discard(z);
      return Fail(error, "cannot read " + full);
    }
    zip_int64_t idx = zip_file_add(z, rel.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // A successful zip_file_add hands the source to the archive; after a failed one it is still
      // ours to free. The message is copied before zip_discard because it belongs to the archive.
      zip_source_free(src);
      std::string why = zip_strerror(z);
      zip_discard(z);
      return Fail(error, "cannot add " + rel + ": " + why);
    }
    // A fixed time keeps a rebuilt pack byte-identical (same md5) when nothing changed.
    zip_file_set_mtime(z, zip_uint64_t(idx), 315532800, 0);
    // The upper 16 bits hold the Unix mode: a regular file with rw-r--r--, whatever the source
    // file's own permissions are, so these do not alter the md5.
    zip_file_set_external_attributes(z, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (0100644u) << 16);
  }
  // The reading, compressing and writing happen here. A failed close leaves the archive open,
  // hence the discard.
  if (zip_close(z) != 0) {
    std::string why = zip_strerror(z);
    zip_discard(z);
    return Fail(error, "cannot write " + outZip + ": " + why);
  }
  if (files.empty()) {
    // libzip writes nothing for an empty archive; an empty pack is still a valid zip.
    std::ofstream out(outZip, std::ios::binary);
    // The initialiser zeroes the other 18 bytes, which makes the record say no entries, no
    // directory and no comment.
    const char eocd[22] = {'P', 'K', 5, 6};
    out.write(eocd, sizeof eocd);
    if (!out) return Fail(error, "cannot write " + outZip);
  }
  return true;
}

std::optional<PackEntry> MakeEntry(const std::string& zipPath, const std::string& resVersion, const std::string& url,
                                   std::string* error) {
  auto md5 = engine::Md5FileHex(zipPath);
  std::error_code ec;
  auto size = fs::file_size(zipPath, ec);
  // This test must precede the size check, as file_size returns the largest possible value on
  // failure.
  if (!md5 || ec) {
    Fail(error, "cannot read " + zipPath);
    return std::nullopt;
  }
  // A pack of 2147483647 bytes still passes; one byte more is refused.
  if (size > 0x7fffffffull) {
    Fail(error, zipPath + " is larger than a pack may be (2 GiB)");
    return std::nullopt;
  }
  return PackEntry{resVersion, *md5, static_cast<std::int64_t>(size), url};
}

bool AddToList(const std::string& listPath, const std::string& appVersion, const std::string& appUrl,
               const PackEntry& entry, std::string* error) {
  nlohmann::json list = nlohmann::json::array();
  if (fs::exists(listPath)) {
    auto text = engine::ReadWholeFile(listPath);
    if (!text) return Fail(error, "cannot read " + listPath);
    list = nlohmann::json::parse(*text, nullptr, false);
    if (list.is_discarded() || !list.is_array()) return Fail(error, listPath + " is not a JSON array");
  }
  // Points into `list`, and push_back may move the elements, so it is taken again after the append
  // and nothing may be added to `list` later. If several entries match, the last one is used.
  nlohmann::json* app = nullptr;
  for (auto& e : list)
    if (e.is_object() && e.value("appVersion", "") == appVersion) app = &e;
  if (!app) {
    list.push_back({{"appVersion", appVersion}, {"appUrl", appUrl}, {"updateList", nlohmann::json::array()}});
    app = &list.back();
  }
  // An empty `appUrl` keeps the address already stored.
  if (!appUrl.empty()) (*app)["appUrl"] = appUrl;
  auto& packs = (*app)["updateList"];
  if (!packs.is_array()) packs = nlohmann::json::array();
  // Drops each pack with this resVersion, then appends the new one at the end: replacing 2 in 1,
  // 2, 3 gives 1, 3, 2.
  for (auto it = packs.begin(); it != packs.end();)
    it = (it->is_object() && it->value("resVersion", "") == entry.resVersion) ? packs.erase(it) : it + 1;
  packs.push_back(entry.ToJson());
  std::ofstream out(listPath, std::ios::binary | std::ios::trunc);
  out << list.dump(2);
  // Closing first flushes the buffer, so a late write error shows up in the test below.
  out.close();
  if (!out) return Fail(error, "cannot write " + listPath);
  return true;
}

// Signs the bytes as read from disk, not the parsed JSON, so even a change of whitespace calls for
// a new signature.
bool SignList(const std::string& listPath, const std::string& privateKeyPemPath, std::string* error) {
  auto list = engine::ReadWholeFile(listPath);
  if (!list) return Fail(error, "cannot read " + listPath);
  auto key = engine::ReadWholeFile(privateKeyPemPath);
  if (!key) return Fail(error, "cannot read " + privateKeyPemPath);
  std::string why;
  auto sig = engine::SignData(*list, *key, &why);
  if (!sig) return Fail(error, "cannot sign " + listPath + ": " + why);
  std::ofstream out(listPath + ".sig", std::ios::binary | std::ios::trunc);
  out << engine::Base64Encode(*sig);
  out.close();
  if (!out) return Fail(error, "cannot write " + listPath + ".sig");
  return true;
}

}  // namespace mkpack
