#pragma once
// Extracts a zip archive into a folder one entry at a time (an update pack is unpacked over
// several frames).  Every entry name is checked when the archive opens: an absolute path, a
// ".." segment, a backslash or drive letter, a link or any other special file refuses the whole
// archive before anything is written.  Files are streamed through a small buffer, written next
// to their target and renamed over it, so a link planted in the folder is replaced, never
// followed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class ZipExtractor {
 public:
  ZipExtractor();
  ~ZipExtractor();
  ZipExtractor(const ZipExtractor&) = delete;
  ZipExtractor& operator=(const ZipExtractor&) = delete;

  // Opens the archive and checks its entries.  False (with `error`) when the file is missing,
  // not a zip, damaged, or holds an entry that would land outside the destination folder.
  bool Open(const std::string& zipPath, std::string* error = nullptr);
  bool IsOpen() const;
  int EntryCount() const;
  std::string EntryName(int index) const;
  // The uncompressed size the archive declares for entry `index` (-1 when unknown).
  std::int64_t EntrySize(int index) const;
  // Writes entry `index` under `destRoot` (created when missing), replacing what is there; the
  // file is synced to the storage before it takes its name.  `onBytes` (optional) gets the count
  // of every block written and may return false to stop (the entry is then not written).  An
  // entry yielding more bytes than it declares is refused.  False (with `error`) on a read or
  // write failure (a damaged entry, a full disk) or a stop.
  bool Extract(int index, const std::string& destRoot, std::string* error = nullptr,
               const std::function<bool(std::size_t)>& onBytes = {});
  void Close();

  // True for a relative entry name that stays inside its folder.
  static bool IsSafeEntryName(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
