#pragma once
// Checks and installs one downloaded pack on a thread of its own, so the panel keeps drawing:
// the MD5 of the file, then its archive is checked (names, uncompressed sizes against the caps
// and the free storage), extracted into a staging folder inside the update folder with every
// file synced, and only then moved into place.  Anything that fails before the move leaves the
// installed content as it was; a failed move puts back what it had replaced.  The version file
// is not touched here: the caller records it last.  The main thread reads the progress (one
// consistent snapshot of phase and counters) once per frame.
#include <atomic>
#include <cstdint>
#include <mutex>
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

  // Bytes are those of the current phase: the pack file while checking, the uncompressed
  // entries while extracting.
  struct Progress {
    Phase phase = Phase::Checking;
    bool md5Ok = false;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    int filesDone = 0;
    int filesTotal = 0;
    bool finished() const { return phase != Phase::Checking && phase != Phase::Extracting; }
  };
  Progress progress() const {
    std::lock_guard<std::mutex> lock(m_progressMutex);
    return m_progress;
  }
  Phase phase() const { return progress().phase; }
  bool finished() const { return progress().finished(); }
  std::int64_t bytesDone() const { return progress().bytesDone; }
  std::int64_t bytesTotal() const { return progress().bytesTotal; }
  int filesDone() const { return progress().filesDone; }
  int filesTotal() const { return progress().filesTotal; }
  // Why it failed; read only once finished().
  const std::string& error() const { return m_error; }

 private:
  Phase Run();
  bool Md5Matches();
  Phase Install();

  std::string m_packPath, m_md5, m_updateRoot;
  Limits m_limits;
  std::thread m_thread;
  template <class F>
  void Change(F&& f) {
    std::lock_guard<std::mutex> lock(m_progressMutex);
    f(m_progress);
  }
  mutable std::mutex m_progressMutex;
  Progress m_progress;
  std::atomic<bool> m_cancel{false};
  std::string m_error;
};
