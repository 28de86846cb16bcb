#include "game/hotupdate/HotUpdater.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/assets/Resources.h"
#include "engine/assets/ZipExtract.h"
#include "engine/core/Application.h"
#include "engine/core/Settings.h"
#include "engine/crypto/Digest.h"
#include "engine/crypto/Signature.h"
#include "engine/web/UrlOpener.h"
#include "engine/web/WebClient.h"
#include "game/hotupdate/Downloader.h"
#include "game/hotupdate/VersionMgr.h"
#include "game/shell/GameLogger.h"
#include "game/shell/StringFormat.h"

namespace fs = std::filesystem;

namespace {

bool IsMd5Text(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Decimal parts joined by "." (each short enough to compare as a number).
bool IsVersionText(const std::string& v) {
  size_t run = 0;
  for (char c : v) {
    if (c == '.') {
      if (run == 0) return false;
      run = 0;
    } else if (c >= '0' && c <= '9' && run < 18) {
      ++run;
    } else {
      return false;
    }
  }
  return run > 0;
}

// The configured public key as PEM text: the setting itself, or the file it names.
std::string PublicKeyPem() {
  std::string v = engine::Settings::Get(HotUpdater::kPublicKeySetting);
  if (v.empty() || v.find("-----BEGIN") != std::string::npos) return v;
  std::ifstream in(v, std::ios::binary);
  if (!in) return "\x01unreadable:" + v;  // never verifies: a configured key must not be skipped
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

void RemoveWithLog(const std::string& path) {
  std::error_code ec;
  if (fs::remove(path, ec)) GameLogger::LogGreen("删除文件：" + path);
}

}  // namespace

std::string HotUpdater::PackInfo::ToString() const {
  return Format("resVersion: {0}, md5: {1}, size: {2}, url: {3}", resVersion, md5, size, url);
}

HotUpdater::HotUpdater() : m_alive(std::make_shared<int>(0)) {}
HotUpdater::~HotUpdater() { Dispose(); }

std::string HotUpdater::UpdateListUrl() { return engine::Settings::Get(kUrlSetting, kDefaultUrl); }
bool HotUpdater::IsConfigured() { return !engine::Settings::Get(kUrlSetting).empty(); }

std::string HotUpdater::TempPathOf(const PackInfo& pack) {
  return engine::Application::persistentDataPath + "/" + pack.md5;
}

std::optional<std::vector<HotUpdater::UpdateInfo>> HotUpdater::ParseUpdateList(const std::string& text,
                                                                               std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<UpdateInfo>> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return fail("the update list is not valid JSON");
  if (!j.is_array()) return fail("the update list is not a JSON array");
  auto str = [](const nlohmann::json& o, const char* key, std::string& out) {
    if (!o.contains(key) || !o[key].is_string()) return false;
    out = o[key].get<std::string>();
    return true;
  };
  std::vector<UpdateInfo> list;
  for (const auto& e : j) {
    UpdateInfo info;
    if (!e.is_object() || !str(e, "appVersion", info.appVersion) || !str(e, "appUrl", info.appUrl) ||
        !e.contains("updateList") || !e["updateList"].is_array())
      return fail("an update list entry lacks appVersion, appUrl or updateList");
    for (const auto& p : e["updateList"]) {
      PackInfo pack;
      if (!p.is_object() || !str(p, "resVersion", pack.resVersion) || !str(p, "md5", pack.md5) ||
          !str(p, "url", pack.url) || !p.contains("size") || !p["size"].is_number_integer())
        return fail("a pack entry lacks resVersion, md5, size or url");
      auto size = p["size"].get<int64_t>();
      if (size < 0 || size > INT32_MAX) return fail("a pack size is out of range: " + std::to_string(size));
      pack.size = static_cast<int32_t>(size);
      // The md5 names a file in the data folder: nothing but 32 hex digits may get there.
      if (!IsMd5Text(pack.md5)) return fail("a pack md5 is not 32 lowercase hex digits: " + pack.md5);
      info.updateList.push_back(std::move(pack));
    }
    list.push_back(std::move(info));
  }
  // Every version must compare; a malformed one is a malformed list.
  for (const auto& e : list) {
    if (!IsVersionText(e.appVersion)) return fail("not a version: \"" + e.appVersion + "\"");
    for (const auto& p : e.updateList)
      if (!IsVersionText(p.resVersion)) return fail("not a version: \"" + p.resVersion + "\"");
  }
  return list;
}

void HotUpdater::Init() {
  // Nothing to install: every request of engine/web verifies the peer's certificate chain and
  // host name against the system's trust store and refuses the connection otherwise.
}

void HotUpdater::ShowError(int code) {
  if (actionShowErrorTips) actionShowErrorTips(code);
}

void HotUpdater::Start() {
  // A retry starts clean: whatever ran before is stopped.
  if (m_downloader) m_downloader->Dispose();
  m_downloader.reset();
  StopRoutine();

  m_fullAppUpdateUrl.clear();
  m_needFullAppUpdate = false;
  m_hasNextUpdateBtn = true;
  m_sameAppVerResUpdate = false;
  m_packList.clear();
  m_downloadingInfo = {};
  const int check = ++m_check;
  std::weak_ptr<int> alive = m_alive;

  engine::WebRequest req;
  req.method = "GET";
  req.url = UpdateListUrl();
  req.timeoutMs = engine::Settings::GetInt(kTimeoutSetting, 10000);
  req.connectTimeoutMs = std::min<long>(req.timeoutMs, 5000);
  engine::WebClient::Send(req, [this, alive, check, req](const engine::WebResponse& res) {
    if (alive.expired() || check != m_check) return;
    if (!res.ok) {
      GameLogger::LogError("update list request failed: " + res.error);
      return ShowError(kConnectionError);
    }
    if (res.status < 200 || res.status >= 300) {
      GameLogger::LogError("update list request answered HTTP " + std::to_string(res.status));
      return ShowError(kProtocolError);
    }
    GameLogger::Log(res.body);
    const std::string key = PublicKeyPem();
    if (key.empty()) return OnListText(res.body);

    // A signed list: fetch its detached signature and check it before anything is used.
    engine::WebRequest sigReq = req;
    // <list>.sig, keeping any query after it.
    const size_t query = req.url.find('?');
    sigReq.url = query == std::string::npos ? req.url + ".sig" : req.url.substr(0, query) + ".sig" + req.url.substr(query);
    std::string listText = res.body;
    engine::WebClient::Send(sigReq, [this, alive, check, key, listText](const engine::WebResponse& sig) {
      if (alive.expired() || check != m_check) return;
      if (!sig.ok) {
        GameLogger::LogError("update list signature request failed: " + sig.error);
        return ShowError(kConnectionError);
      }
      if (sig.status < 200 || sig.status >= 300) {
        GameLogger::LogError("update list signature request answered HTTP " + std::to_string(sig.status));
        return ShowError(kProtocolError);
      }
      auto raw = engine::Base64Decode(sig.body);
      std::string why;
      if (!raw || !engine::VerifySignature(listText, *raw, key, &why)) {
        GameLogger::LogError("update list signature check failed: " + (raw ? why : "not base64"));
        return ShowError(kDataProcessingError);
      }
      OnListText(listText);
    });
  });
}

void HotUpdater::OnListText(const std::string& text) {
  std::string why;
  auto list = ParseUpdateList(text, &why);
  if (!list) {
    // A malformed list must not leave the panel waiting forever: it is a data error.
    GameLogger::LogError("update list rejected: " + why);
    return ShowError(kDataProcessingError);
  }
  Decide(std::move(*list));
}

void HotUpdater::Decide(std::vector<UpdateInfo> list) {
  std::stable_sort(list.begin(), list.end(), [](const UpdateInfo& a, const UpdateInfo& b) {
    return VersionMgr::CompareVersion(a.appVersion, b.appVersion) > 0;
  });
  CalculateUpdatePackList(list);
  if (m_needFullAppUpdate && m_hasNextUpdateBtn) {
    if (actionWeakFullAppUpdate) actionWeakFullAppUpdate();
  } else if (m_needFullAppUpdate) {
    if (actionForceFullAppUpdate) actionForceFullAppUpdate();
  } else if (m_sameAppVerResUpdate) {
    m_curPackIndex = 0;
    StartDownloadResPack(false);
  } else {
    if (actionNothongUpdate) actionNothongUpdate();
  }
}

void HotUpdater::CalculateUpdatePackList(const std::vector<UpdateInfo>& list) {
  auto& vm = VersionMgr::instance();
  m_hasNextUpdateBtn = false;
  std::string best = "0.0.0.0";
  for (const auto& info : list) {
    const int cmp = VersionMgr::CompareVersion(info.appVersion, vm.appVersion());
    if (cmp > 0) {
      m_needFullAppUpdate = true;
      if (VersionMgr::CompareVersion(info.appVersion, best) > 0) {
        best = info.appVersion;
        m_fullAppUpdateUrl = info.appUrl;
      }
    }
    if (cmp == 0) {
      m_hasNextUpdateBtn = true;
      for (const auto& pack : info.updateList) {
        if (VersionMgr::CompareVersion(pack.resVersion, vm.resVersion()) > 0) {
          m_packList.push_back(pack);
          m_sameAppVerResUpdate = true;
        }
      }
    }
  }
  GameLogger::Log("m_packList.Count: " + std::to_string(m_packList.size()));
}

void HotUpdater::DoFullAppUpdate() {
  if (!engine::UrlOpener::Open(m_fullAppUpdateUrl))
    GameLogger::LogWarning("cannot open the application download address: " + m_fullAppUpdateUrl);
}

void HotUpdater::DoNextTime() {
  if (m_sameAppVerResUpdate) {
    m_curPackIndex = 0;
    StartDownloadResPack(false);
  } else if (actionNothongUpdate) {
    actionNothongUpdate();
  }
}

void HotUpdater::StartDownloadResPack(bool next) {
  if (actionUpdateTipsText) actionUpdateTipsText("正在下载更新包，请稍等...");
  if (next) m_curPackIndex += 1;
  if (m_curPackIndex >= 0 && m_curPackIndex < static_cast<int32_t>(m_packList.size())) {
    std::stable_sort(m_packList.begin(), m_packList.end(), [](const PackInfo& a, const PackInfo& b) {
      return VersionMgr::CompareVersion(a.resVersion, b.resVersion) < 0;
    });
    const PackInfo& pack = m_packList[m_curPackIndex];
    GameLogger::Log("开始下载: " + pack.ToString());
    m_downloadingInfo.packIndex = m_curPackIndex;
    m_downloadingInfo.totalPackCount = static_cast<int32_t>(m_packList.size());
    m_downloadingInfo.targetDownloadSize = pack.size;
    m_downloadingInfo.curDownloadSize = 0;
    m_downloader = std::make_unique<Downloader>();
    m_downloader->Start(pack);
  } else {
    GameLogger::Log("全部热更包下载完毕");
    if (actionAllDownloadDone) actionAllDownloadDone();
  }
}

void HotUpdater::Update() {
  if (m_downloader) {
    switch (m_downloader->state()) {
      case Downloader::DownloadState::Ing: {
        m_downloadingInfo.curDownloadSize = m_downloader->curDownloadSize();
        float v = m_downloadingInfo.targetDownloadSize > 0
                      ? float(double(m_downloadingInfo.curDownloadSize) / double(m_downloadingInfo.targetDownloadSize))
                      : 0.0f;
        if (actionUpdateProgress) actionUpdateProgress(v);
        break;
      }
      case Downloader::DownloadState::ConnectionError:
        m_downloader.reset();
        ShowError(kConnectionError);
        break;
      case Downloader::DownloadState::DataProcessingError:
        m_downloader.reset();
        ShowError(kDataProcessingError);
        break;
      case Downloader::DownloadState::End:
        m_downloader.reset();
        StopRoutine();
        m_onDownloadItr = OnDownloadFinish().Release();
        break;
      case Downloader::DownloadState::Ready:
        break;
    }
  }
  if (m_onDownloadItr) {
    auto h = m_onDownloadItr;
    m_resuming = true;
    h.resume();
    m_resuming = false;
    if (m_orphan) {
      // A callback inside the step restarted or stopped the updater: the routine is done with.
      m_orphan.destroy();
      m_orphan = {};
    } else if (h.done()) {
      h.destroy();
      m_onDownloadItr = {};
    }
  }
}

void HotUpdater::StopRoutine() {
  if (!m_onDownloadItr) return;
  if (m_resuming) {
    m_orphan = m_onDownloadItr;  // cannot destroy a routine from inside itself
  } else {
    m_onDownloadItr.destroy();
  }
  m_onDownloadItr = {};
}

engine::Routine HotUpdater::OnDownloadFinish() {
  const PackInfo pack = m_packList[m_curPackIndex];
  const std::string path = TempPathOf(pack);
  GameLogger::Log("下载完毕: " + pack.url);
  if (actionUpdateTipsText) actionUpdateTipsText("正在校验文件，请稍等...");
  co_await engine::NextFrame{};

  auto md5 = engine::Md5FileHex(path);
  if (!md5) {
    GameLogger::LogError("MD5 of " + path + " cannot be computed");
    RemoveWithLog(path);
    ShowError(kDataProcessingError);
    co_return;
  }
  const bool ok = *md5 == pack.md5;
  GameLogger::LogGreen(std::string("MD5校验，ok: ") + (ok ? "True" : "False"));
  if (!ok) {
    RemoveWithLog(path);
    GameLogger::LogError("MD5校验不通过，重新下载");
    m_downloader = std::make_unique<Downloader>();
    m_downloader->Start(pack);
    co_return;
  }
  if (actionUpdateTipsText) actionUpdateTipsText("正在解压文件，请稍等...");
  co_await engine::NextFrame{};

  GameLogger::LogGreen("解压文件：" + path);
  engine::ZipExtractor zip;
  std::string why;
  if (!zip.Open(path, &why)) {
    // A damaged archive or one reaching outside the update folder: nothing of it is used.
    GameLogger::LogError(why);
    RemoveWithLog(path);
    ShowError(kDataProcessingError);
    co_return;
  }
  const int count = zip.EntryCount();
  const std::string root = engine::Resources::UpdateRoot();
  for (int i = 0; i < count; ++i) {
    if (!zip.Extract(i, root, &why)) {
      GameLogger::LogError("extracting " + path + " failed: " + why);
      zip.Close();
      RemoveWithLog(path);
      ShowError(kDataProcessingError);
      co_return;
    }
    if (actionUpdateProgress) actionUpdateProgress(float(i + 1) / float(count));
    co_await engine::NextFrame{};
  }
  zip.Close();
  RemoveWithLog(path);
  try {
    VersionMgr::instance().UpdateResVersion(pack.resVersion);
  } catch (const std::exception& e) {
    GameLogger::LogError(std::string("recording the resource version failed: ") + e.what());
    ShowError(kDataProcessingError);
    co_return;
  }
  StartDownloadResPack(true);
}

void HotUpdater::Dispose() {
  if (m_downloader) m_downloader->Dispose();
  m_downloader.reset();
  StopRoutine();
  ++m_check;  // a list answer still on its way is dropped
}
