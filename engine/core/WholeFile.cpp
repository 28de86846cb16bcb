/*
 * Reads and replaces whole files through POSIX calls. The writer fills a sibling ".part" file,
 * flushes it and only then renames it over the target, so the target's old bytes stay in place
 * until the new ones are on disk.
 */
#include "engine/core/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file sets a fail bit on `bytes`, not on `in`, so it still yields an empty string.
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool SyncFolder(const std::filesystem::path& dir) {
  // A bare file name has an empty parent path, which means the current folder.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& data, std::string* error) {
  const std::string part = path.string() + ".part";
  // Keeps errno for the message: the clean-up below may change it.
  auto fail = [&](const std::string& what, bool removePart) {
    int e = errno;
    if (removePart) std::remove(part.c_str());
    if (error) *error = what + ": " + std::strerror(e);
    return false;
  };
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + part, false);
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    // A signal came before a byte was written: try again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // close() may change errno, so the write's own error is put back for fail().
      int e = errno;
      ::close(fd);
      errno = e;
      return fail("cannot write " + part, true);
    }
    // write() may take fewer bytes than asked.
    p += w;
    left -= size_t(w);
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return fail("cannot sync " + part, true);
  }
  if (::close(fd) != 0) return fail("cannot write " + part, true);
  if (std::rename(part.c_str(), path.c_str()) != 0) return fail("cannot replace " + path.string(), true);
  SyncFolder(path.parent_path());
  return true;
}

}  // namespace engine
