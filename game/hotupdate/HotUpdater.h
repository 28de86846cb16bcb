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
#include <vector>

#include "engine/core/Routine.h"

class Downloader;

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

  // Result codes handed to actionShowErrorTips.
  static constexpr int kConnectionError = 2;
  static constexpr int kProtocolError = 3;
  static constexpr int kDataProcessingError = 4;

  // Settings: the update list address, the list request's time limit, and the public key
  // (PEM text, or the path of a PEM file) that signs the update list.  With a key set, the list
  // must come with a detached signature at <list url>.sig (base64, made by mkpack --sign) or
  // nothing is used.
  static constexpr const char* kUrlSetting = "update_list_url";
  static constexpr const char* kTimeoutSetting = "update_list_timeout_ms";
  static constexpr const char* kPublicKeySetting = "update_public_key";
  static constexpr const char* kDefaultUrl = "http://127.0.0.1:6688/update_list.json";

  std::function<void()> actionForceFullAppUpdate;
  std::function<void()> actionWeakFullAppUpdate;
  std::function<void()> actionNothongUpdate;
  std::function<void()> actionAllDownloadDone;
  std::function<void(int)> actionShowErrorTips;
  std::function<void(const std::string&)> actionUpdateTipsText;
  std::function<void(float)> actionUpdateProgress;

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

  const DownloadingInfo& downloadingInfo() const { return m_downloadingInfo; }
  bool needFullAppUpdate() const { return m_needFullAppUpdate; }
  bool hasNextUpdateBtn() const { return m_hasNextUpdateBtn; }
  const std::string& fullAppUpdateUrl() const { return m_fullAppUpdateUrl; }
  bool sameAppVerResUpdate() const { return m_sameAppVerResUpdate; }
  const std::vector<PackInfo>& packList() const { return m_packList; }
  int32_t curPackIndex() const { return m_curPackIndex; }
  const Downloader* downloader() const { return m_downloader.get(); }
  bool finishing() const { return bool(m_onDownloadItr); }

 private:
  void OnListText(const std::string& text);
  void Decide(std::vector<UpdateInfo> list);
  void StartDownloadResPack(bool next);
  void ShowError(int code);
  engine::Routine OnDownloadFinish();
  void StopRoutine();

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
  engine::Routine::Handle m_orphan;
  // Completions of a list request from an earlier Start, or after this updater is gone, are
  // dropped: they hold a weak handle and the number of the check they belong to.
  std::shared_ptr<int> m_alive;
  int m_check = 0;
};
