#pragma once
// Brings the installed resources up to date: fetches the update list, decides between nothing
// to do, resource packs for this application version and a newer application (optional or
// forced), then downloads, checks and installs the chosen packs one after another into the
// update folder the resource loader reads first.  Driven by the update panel every frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Routine.h"

class Downloader;
class PackInstaller;
namespace engine {
struct WebResponse;
}

class HotUpdater {
 public:
  struct PackInfo {
    std::string resVersion;
    std::string md5;  // 32 lowercase hex digits; also the temporary file's name
    int32_t size = 0;
    std::string url;
    std::string ToString() const;
  };
  struct UpdateInfo {
    std::string appVersion;
    std::string appUrl;
    std::vector<PackInfo> updateList;
  };
  struct DownloadingInfo {
    int64_t curDownloadSize = 0;
    int64_t targetDownloadSize = 0;
    int32_t packIndex = 0;
    int32_t totalPackCount = 0;
  };
  // Where the current pack stands, for the panel's detail line: bytes of the current step
  // (download, check or extraction), files extracted, and the whole update across packs (0..1).
  struct StepProgress {
    enum class Step { Download, Check, Extract } step = Step::Download;
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
    int32_t filesDone = 0;
    int32_t filesTotal = 0;
    int32_t packIndex = 0;
    int32_t packCount = 0;
    float overall = 0;
  };

  // Result codes handed to actionShowErrorTips.
  static constexpr int kConnectionError = 2;
  static constexpr int kProtocolError = 3;
  static constexpr int kDataProcessingError = 4;
  // The storage cannot hold the pack (or what it unpacks to).
  static constexpr int kStorageError = 5;
  // A pack whose MD5 does not match is fetched again this many times, after growing pauses,
  // before the error dialog shows.
  static constexpr int kMd5Retries = 2;
  static constexpr float kRetryPauseSeconds = 1.0f;

  // Settings: the update list address, the list request's time limit, and the public key
  // (PEM text, or the path of a PEM file) that signs the update list.  With a key set, the list
  // must come with a detached signature at <list url>.sig (base64, made by mkpack --sign) or
  // nothing is used.
  static constexpr const char* kUrlSetting = "update_list_url";
  static constexpr const char* kTimeoutSetting = "update_list_timeout_ms";
  static constexpr const char* kPublicKeySetting = "update_public_key";
  // The longest update list accepted (bytes); a longer one is refused while it arrives.
  static constexpr const char* kListMaxSetting = "update_list_max_bytes";
  static constexpr int kDefaultListMaxBytes = 1 << 20;
  static constexpr const char* kDefaultUrl = "http://127.0.0.1:6688/update_list.json";

  std::function<void()> actionForceFullAppUpdate;
  std::function<void()> actionWeakFullAppUpdate;
  std::function<void()> actionNothongUpdate;
  std::function<void()> actionAllDownloadDone;
  std::function<void(int)> actionShowErrorTips;
  std::function<void(const std::string&)> actionUpdateTipsText;
  std::function<void(float)> actionUpdateProgress;
  std::function<void(const StepProgress&)> actionUpdateStepProgress;

  HotUpdater();
  ~HotUpdater();
  HotUpdater(const HotUpdater&) = delete;
  HotUpdater& operator=(const HotUpdater&) = delete;

  // Downloads always verify TLS peers and host names (engine/web); nothing weaker is allowed.
  void Init();
  // One whole update check; may be called again to retry (anything still running is stopped).
  void Start();
  void CalculateUpdatePackList(const std::vector<UpdateInfo>& list);
  void DoFullAppUpdate();
  void DoNextTime();
  // The per-frame step.
  void Update();
  void Dispose();

  // The configured list address (the development default when none is set), and whether one is
  // configured at all (the launch shows the update panel only then).
  static std::string UpdateListUrl();
  static bool IsConfigured();
  // Parses an update list; nullopt (with `error`) when it is not a JSON array of entries of the
  // expected shape, or a pack's md5 is not 32 lowercase hex digits.
  static std::optional<std::vector<UpdateInfo>> ParseUpdateList(const std::string& text, std::string* error);
  // The temporary file of a pack: <persistent data>/<md5>.
  static std::string TempPathOf(const PackInfo& pack);
  // Partial pack files (and their validators) in the data folder whose pack the list no longer
  // names.
  static std::vector<std::string> StalePartials(const std::vector<UpdateInfo>& list);

  const DownloadingInfo& downloadingInfo() const { return m_downloadingInfo; }
  bool needFullAppUpdate() const { return m_needFullAppUpdate; }
  bool hasNextUpdateBtn() const { return m_hasNextUpdateBtn; }
  const std::string& fullAppUpdateUrl() const { return m_fullAppUpdateUrl; }
  bool sameAppVerResUpdate() const { return m_sameAppVerResUpdate; }
  const std::vector<PackInfo>& packList() const { return m_packList; }
  int32_t curPackIndex() const { return m_curPackIndex; }
  const Downloader* downloader() const { return m_downloader.get(); }
  bool finishing() const { return bool(m_onDownloadItr); }
  const StepProgress& stepProgress() const { return m_step; }

 private:
  void OnListText(const std::string& text);
  void Decide(std::vector<UpdateInfo> list);
  void StartDownloadResPack(bool next);
  void ShowError(int code);
  // Whether `res` is a 2xx answer; if not, logs why (`what` names the request) and shows the
  // connection or protocol error.
  bool Answered(const engine::WebResponse& res, const std::string& what);
  engine::Routine OnDownloadFinish();
  engine::Routine RetryAfterPause(float seconds);
  void StopRoutine();
  // Removes pack-sized files without holding up the frame: each is renamed aside at once (its
  // name is free again) and unlinked on a thread of its own.
  void RemoveInBackground(const std::vector<std::string>& paths);
  void ReportStep(StepProgress::Step step, int64_t done, int64_t total, int32_t filesDone = 0, int32_t filesTotal = 0);

  DownloadingInfo m_downloadingInfo;
  bool m_needFullAppUpdate = false;
  bool m_hasNextUpdateBtn = true;
  std::string m_fullAppUpdateUrl;
  bool m_sameAppVerResUpdate = false;
  std::vector<PackInfo> m_packList;
  std::unique_ptr<Downloader> m_downloader;
  engine::Routine::Handle m_onDownloadItr;
  int32_t m_curPackIndex = 0;
  bool m_resuming = false;
  int m_md5Failures = 0;  // of the current pack
  std::unique_ptr<PackInstaller> m_installer;
  StepProgress m_step;
  std::thread m_remover;
  engine::Routine::Handle m_orphan;
  // Completions of a list request from an earlier Start, or after this updater is gone, are
  // dropped: they hold a weak handle and the number of the check they belong to.
  std::shared_ptr<int> m_alive;
  int m_check = 0;
};
