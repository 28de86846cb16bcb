/*
 * Replaces a file's content through a sibling named with `.part`: the text is written there,
 * flushed with fsync and moved over the target by a rename, so the target's name holds either the
 * old content or the new. A failure after the sibling was opened removes it again.
 */
#include "game/hotupdate/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace durable {

bool SyncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
  };
  const std::string part = path + ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + part);
  const char* p = text.data();
  size_t left = text.size();
  // write may take fewer bytes than offered, so `p` and `left` move by what it took; a call
  // interrupted by a signal is repeated.
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // close and remove can change errno, which `fail` reads for its message.
      int e = errno;
      ::close(fd);
      std::remove(part.c_str());
      errno = e;
      return fail("cannot write " + part);
    }
    p += w;
    left -= size_t(w);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    std::remove(part.c_str());
    errno = e;
    return fail("cannot write " + part);
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    int e = errno;
    std::remove(part.c_str());
    errno = e;
    return fail("cannot replace " + path);
  }
  SyncFolder(std::filesystem::path(path).parent_path().string());
  return true;
}

}  // namespace durable
