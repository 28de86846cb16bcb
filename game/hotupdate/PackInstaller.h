#pragma once
// Checks and installs one downloaded pack on a thread of its own, so the panel keeps drawing:
// the MD5 of the file, then its archive is checked (names, uncompressed sizes against the caps
// and the free storage), extracted into a staging folder inside the update folder with every
// file synced, and only then moved into place.  Anything that fails before the move leaves the
// installed content as it was; a failed move puts back what it had replaced.  The version file
// is not touched here: the caller records it last.  The main thread reads the progress counters
// and the phase once per frame.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class PackInstaller {
 public:
  enum class Phase { Checking, Extracting, Done, Md5Mismatch, Failed, NoSpace };

  struct Limits {
    std::int64_t maxTotalBytes = 2LL << 30;  // all entries of a pack together, uncompressed
    std::int64_t maxEntryBytes = 512LL << 20;  // any one entry, uncompressed
  };
  // Settings "update_max_pack_bytes" and "update_max_entry_bytes" (defaults as above).
  static Limits LimitsFromSettings();

  // Names the updater keeps in the update folder for itself; no pack entry may use them.
  static bool IsReservedName(const std::string& entryName);
  // The staging folder of a pack: <update folder>/.staging-<md5>.
  static std::string StagingPathOf(const std::string& updateRoot, const std::string& md5);
  // Puts back what an install cut short (a crash in the middle of the move) had replaced, and
  // removes every staging folder.  Runs before a new install.
  static void RecoverStaging(const std::string& updateRoot);

  PackInstaller() = default;
  ~PackInstaller();
  PackInstaller(const PackInstaller&) = delete;
  PackInstaller& operator=(const PackInstaller&) = delete;

  void Start(std::string packPath, std::string md5, std::string updateRoot, Limits limits);
  // Stops at the next block; the installed content stays as it was.
  void Cancel();

  Phase phase() const { return m_phase.load(); }
  bool finished() const { return phase() != Phase::Checking && phase() != Phase::Extracting; }
  std::int64_t bytesDone() const { return m_bytesDone.load(); }
  std::int64_t bytesTotal() const { return m_bytesTotal.load(); }
  int filesDone() const { return m_filesDone.load(); }
  int filesTotal() const { return m_filesTotal.load(); }
  // Why it failed; read only once finished().
  const std::string& error() const { return m_error; }

 private:
  Phase Run();
  bool Md5Matches();
  Phase Install();

  std::string m_packPath, m_md5, m_updateRoot;
  Limits m_limits;
  std::thread m_thread;
  std::atomic<Phase> m_phase{Phase::Checking};
  std::atomic<std::int64_t> m_bytesDone{0}, m_bytesTotal{0};
  std::atomic<int> m_filesDone{0}, m_filesTotal{0};
  std::atomic<bool> m_cancel{false};
  std::string m_error;
};
