/*
 * Opens a zip archive read-only, checks the name and Unix file type of every entry before
 * accepting it, and unpacks entries one by one below a folder. Open must succeed first: it fills
 * the name and size lists that the other calls index. Extract creates the folders, writes the data
 * to a ".part" file and renames that over the target only after it is complete, so a failure
 * before the rename leaves an existing target as it was. Failures return false and describe
 * themselves in the optional error string.
 */
#include "engine/assets/ZipExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace engine {

// Owns the archive handle. The two lists run in parallel, one element per archive entry.
struct ZipExtractor::Impl {
  zip_t* zip = nullptr;
  std::vector<std::string> names;
  std::vector<std::int64_t> sizes;
  ~Impl() { Close(); }
  void Close() {
    if (zip) zip_discard(zip);  // read-only: nothing to write back
    zip = nullptr;
    // Entry counts and bounds checks use names alone, so clearing it also puts every index into
    // sizes out of range.
    names.clear();
  }
};

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Creates `dir` and every missing parent below `root`, refusing to walk through a link.
bool MakeDirs(const fs::path& root, const fs::path& rel, std::string* error) {
  std::error_code ec;
  fs::create_directories(root, ec);
  // Follows a link at the root itself; only the parts below it are checked for links.
  if (!fs::is_directory(root)) {
    SetError(error, "cannot create " + root.string());
    return false;
  }
  fs::path at = root;
  for (const auto& part : rel) {
    at /= part;
    // symlink_status describes the link itself, where status would follow it and hide it.
    auto st = fs::symlink_status(at, ec);
    if (fs::is_symlink(st)) {
      SetError(error, "refusing to write through the link " + at.string());
      return false;
    }
    if (fs::exists(st)) {
      if (!fs::is_directory(st)) {
        SetError(error, at.string() + " exists and is not a folder");
        return false;
      }
      continue;
    }
    // create_directory returns false when the folder already exists, so the second test accepts
    // one that appeared since the check above.
    if (!fs::create_directory(at, ec) && !fs::is_directory(at)) {
      SetError(error, "cannot create " + at.string() + ": " + ec.message());
      return false;
    }
  }
  return true;
}

}  // namespace

ZipExtractor::ZipExtractor() : m_impl(std::make_unique<Impl>()) {}
ZipExtractor::~ZipExtractor() = default;

// Empty and "." segments pass, since Extract drops them from the folder part: "a//b" and "./a" are
// accepted, "a/../b" is not. A trailing slash marks a folder entry.
bool ZipExtractor::IsSafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:..."
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string seg = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

bool ZipExtractor::Open(const std::string& zipPath, std::string* error) {
  // Closing first means that a failed open leaves the extractor closed, not on the previous
  // archive.
  Close();
  int code = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    SetError(error, "cannot open the archive " + zipPath + ": " + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return false;
  }
  zip_int64_t n = zip_get_num_entries(z, 0);
  std::vector<std::string> names;
  std::vector<std::int64_t> sizes;
  for (zip_int64_t i = 0; i < n; ++i) {
    // The raw flag returns the name as stored, without conversion. A null name becomes empty,
    // which the check refuses.
    const char* raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    std::string name = raw ? raw : "";
    if (!IsSafeEntryName(name)) {
      SetError(error, "the archive " + zipPath + " has an entry outside its folder: \"" + name + "\"");
      zip_discard(z);
      return false;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
      // Unix archives keep the file mode in the upper 16 bits. For 0xA1FF0000 the shift and mask
      // give 0xA000, a symbolic link, which is refused. Type 0 means none was recorded and is
      // accepted.
      mode_t type = (attr >> 16) & S_IFMT;
      if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        SetError(error, "the archive " + zipPath + " has a link or special file: \"" + name + "\"");
        zip_discard(z);
        return false;
      }
    }
    names.push_back(std::move(name));
    zip_stat_t st;
    zip_stat_init(&st);
    // -1 marks an unknown size and turns off the length limit in Extract.
    sizes.push_back(zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
                        ? std::int64_t(st.size)
                        : -1);
  }
  // The handle is handed over only after every entry has passed; each earlier return has to
  // discard it itself.
  m_impl->zip = z;
  m_impl->names = std::move(names);
  m_impl->sizes = std::move(sizes);
  return true;
}

bool ZipExtractor::IsOpen() const { return m_impl->zip != nullptr; }
int ZipExtractor::EntryCount() const { return static_cast<int>(m_impl->names.size()); }
std::string ZipExtractor::EntryName(int index) const {
  return index >= 0 && index < EntryCount() ? m_impl->names[index] : std::string();
}
std::int64_t ZipExtractor::EntrySize(int index) const {
  return index >= 0 && index < EntryCount() ? m_impl->sizes[index] : -1;
}
void ZipExtractor::Close() { m_impl->Close(); }

bool ZipExtractor::Extract(int index, const std::string& destRoot, std::string* error,
                           const std::function<bool(std::size_t)>& onBytes) {
  if (!m_impl->zip || index < 0 || index >= EntryCount()) {
    SetError(error, "no such archive entry");
    return false;
  }
  const std::string& name = m_impl->names[index];
  fs::path rel(name);
  const bool isDir = name.back() == '/';
  fs::path folder = isDir ? rel : rel.parent_path();
  // Normalise away "." and empty segments; the name was checked for "..".
  fs::path cleanFolder;
  for (const auto& part : folder)
    if (!part.empty() && part != ".") cleanFolder /= part;
  if (!MakeDirs(destRoot, cleanFolder, error)) return false;
  if (isDir) return true;
  if (rel.filename().empty() || rel.filename() == ".") {
    SetError(error, "archive entry without a file name: \"" + name + "\"");
    return false;
  }

  const fs::path target = fs::path(destRoot) / cleanFolder / rel.filename();
  std::error_code ec;
  // A link to a folder does not count as a folder here; the rename below replaces the link itself.
  if (fs::is_directory(fs::symlink_status(target, ec))) {
    SetError(error, target.string() + " is a folder");
    return false;
  }
  // The temporary file sits beside the target, which keeps the rename within one folder. O_EXCL
  // needs the name to be free, so a leftover from an earlier run is removed first.
  const fs::path part = target.string() + ".part";
  fs::remove(part, ec);
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetError(error, "cannot create " + part.string() + ": " + std::strerror(errno));
    return false;
  }
  zip_file_t* zf = zip_fopen_index(m_impl->zip, zip_uint64_t(index), 0);
  bool ok = zf != nullptr;
  if (!zf) SetError(error, "cannot read the entry \"" + name + "\": " + zip_strerror(m_impl->zip));
  std::vector<char> buf(64 * 1024);
  const std::int64_t declared = m_impl->sizes[index];
  std::int64_t written = 0;
  while (ok) {
    zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
    if (n < 0) {
      SetError(error, "the entry \"" + name + "\" is damaged: " + zip_file_strerror(zf));
      ok = false;
      break;
    }
    if (n == 0) break;
    written += n;
    // Tested before the chunk is written, so the file on disk never grows past the declared size.
    if (declared >= 0 && written > declared) {
      SetError(error, "the entry \"" + name + "\" holds more than its declared " + std::to_string(declared) + " bytes");
      ok = false;
      break;
    }
    const char* p = buf.data();
    zip_int64_t left = n;
    while (left > 0) {
      // write may accept only part of the chunk, so the loop advances by what was taken; an
      // interrupted call is simply repeated.
      ssize_t w = ::write(fd, p, size_t(left));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        SetError(error, "cannot write " + part.string() + ": " + std::strerror(errno));
        ok = false;
        break;
      }
      p += w;
      left -= w;
    }
    // The callback receives the size of this chunk, not a running total, and returns false to
    // cancel.
    if (ok && onBytes && !onBytes(size_t(n))) {
      SetError(error, "stopped");
      ok = false;
    }
  }
  if (zf) zip_fclose(zf);
  // Syncing before the rename keeps the final name from pointing at data that has not reached the
  // disk.
  if (ok && ::fsync(fd) != 0) {
    SetError(error, "cannot write " + part.string() + ": " + std::strerror(errno));
    ok = false;
  }
  // close comes first in the condition so that it runs after a failure too; testing ok second
  // keeps the first error message.
  if (::close(fd) != 0 && ok) {
    SetError(error, "cannot write " + part.string() + ": " + std::strerror(errno));
    ok = false;
  }
  if (ok && std::rename(part.c_str(), target.c_str()) != 0) {
    SetError(error, "cannot replace " + target.string() + ": " + std::strerror(errno));
    ok = false;
  }
  // Every failure after the temporary file was created ends here, so no partial file is left under
  // its name if the removal succeeds.
  if (!ok) fs::remove(part, ec);
  return ok;
}

}  // namespace engine
