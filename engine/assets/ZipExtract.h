#pragma once
// Extracts a zip archive into a folder one entry at a time (an update pack is unpacked over
// several frames).  Every entry name is checked when the archive opens: an absolute path, a
// ".." segment, a backslash or drive letter, a link or any other special file refuses the whole
// archive before anything is written.  Files are streamed through a small buffer, written next
// to their target and renamed over it, so a link planted in the folder is replaced, never
// followed.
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
  // Writes entry `index` under `destRoot` (created when missing), replacing what is there.
  // False (with `error`) on a read or write failure (a damaged entry, a full disk).
  bool Extract(int index, const std::string& destRoot, std::string* error = nullptr);
  void Close();

  // True for a relative entry name that stays inside its folder.
  static bool IsSafeEntryName(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
