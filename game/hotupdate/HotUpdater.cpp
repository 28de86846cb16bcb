/*
 * Carries a resource update from the list request to the last installed pack, stepped by Update on
 * the main thread. Start fetches the list and, when a key is configured, its signature; OnListText
 * parses it and Decide chooses between an application update, pack downloads and nothing. Packs go
 * one at a time: when a Downloader reaches End, Update starts the OnDownloadFinish routine, which
 * installs the pack, records its version and calls StartDownloadResPack for the next. VersionMgr
 * must be initialised first, since the choice compares against its versions. An error ends the
 * attempt until Start is called again.
 */
#include "game/hotupdate/HotUpdater.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "engine/core/WholeFile.h"
#include "engine/crypto/Digest.h"
#include "engine/crypto/Signature.h"
#include "engine/web/UrlOpener.h"
#include "engine/web/WebClient.h"
#include "game/hotupdate/Downloader.h"
#include "game/hotupdate/PackInstaller.h"
#include "game/hotupdate/VersionMgr.h"
#include "game/shell/GameLogger.h"
#include "game/shell/StringFormat.h"

namespace fs = std::filesystem;

namespace {

// Uppercase digits are refused too: the text becomes a file name and is compared letter by letter
// in StalePartials, so each hash needs a single spelling.
bool IsMd5Text(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Decimal parts joined by "." (each short enough to compare as a number).
bool IsVersionText(const std::string& v) {
  // Counts the digits of the current part. "1.0.3" passes, while "", ".1", "1..3" and "1." fail
  // because a part is empty. The limit of 18 digits keeps each part within a 64-bit integer.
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
  // An empty result means that no key is configured, and Start then accepts the list without
  // asking for a signature.
  if (v.empty() || v.find("-----BEGIN") != std::string::npos) return v;
  // An unreadable or empty file never verifies: a configured key must not be skipped.
  auto pem = engine::ReadWholeFile(v);
  // The marker text is not empty, so Start still takes the signature path, and it is no PEM key,
  // so verification fails there.
  return pem && !pem->empty() ? *pem : "\x01unreadable:" + v;
}

}  // namespace

std::string HotUpdater::PackInfo::ToString() const {
  return Format("resVersion: {0}, md5: {1}, size: {2}, url: {3}", resVersion, md5, size, url);
}

// Web callbacks keep a weak pointer to this token. It expires with the updater, which tells a late
// answer that `this` must not be touched.
HotUpdater::HotUpdater() : m_alive(std::make_shared<int>(0)) {}
HotUpdater::~HotUpdater() { Dispose(); }

std::string HotUpdater::UpdateListUrl() { return engine::Settings::Get(kUrlSetting, kDefaultUrl); }
// Asks without the default address, so only an address that was really set counts as configured.
bool HotUpdater::IsConfigured() { return !engine::Settings::Get(kUrlSetting).empty(); }

std::string HotUpdater::TempPathOf(const PackInfo& pack) {
  // Named by content hash: a pack whose bytes changed gets another file, so a resume does not
  // continue the data of a different pack.
  return engine::Application::persistentDataPath + "/" + pack.md5;
}

// Finds files left by packs the list no longer names: the pack itself, its `.validator` and its
// `.trash`, recognised by a leading hash. Packs of all listed application versions count as named,
// not just those for the installed one. If the folder cannot be read, the result is empty.
std::vector<std::string> HotUpdater::StalePartials(const std::vector<UpdateInfo>& list) {
  std::set<std::string> named;
  for (const auto& e : list)
    for (const auto& p : e.updateList) named.insert(p.md5);
  std::error_code ec;
  std::vector<std::string> stale;
  for (const auto& f : fs::directory_iterator(engine::Application::persistentDataPath, ec)) {
    std::string name = f.path().filename().string();
    const std::string md5 = name.substr(0, 32);
    const bool partial = name.size() == 32 || name == md5 + ".validator" || name == md5 + ".trash";
    if (partial && IsMd5Text(md5) && !named.count(md5) && f.is_regular_file(ec)) stale.push_back(f.path().string());
  }
  return stale;
}

// Accepts the list whole or not at all: the first bad entry rejects everything, so later steps can
// rely on complete fields, sizes within range and comparable versions.
std::optional<std::vector<HotUpdater::UpdateInfo>> HotUpdater::ParseUpdateList(const std::string& text,
                                                                               std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<UpdateInfo>> {
    if (error) *error = why;
    return std::nullopt;
  };
  // With exceptions switched off, a syntax error comes back as a discarded value to test.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return fail("the update list is not valid JSON");
  if (!j.is_array()) return fail("the update list is not a JSON array");
  // The type is tested before reading, because get throws on a value that is not a string.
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
      // Tested as 64 bits before narrowing: 3000000000 is rejected here, where a cast to int32_t
      // would have made it negative.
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

// Separates a request that got no answer (kConnectionError) from an answer with a status outside
// 200 to 299 (kProtocolError). It shows the error itself, so a caller only has to return on false.
bool HotUpdater::Answered(const engine::WebResponse& res, const std::string& what) {
  if (!res.ok) {
    GameLogger::LogError(what + " failed: " + res.error);
    ShowError(kConnectionError);
    return false;
  }
  if (res.status < 200 || res.status >= 300) {
    GameLogger::LogError(what + " answered HTTP " + std::to_string(res.status));
    ShowError(kProtocolError);
    return false;
  }
  return true;
}

void HotUpdater::Start() {
  // A retry starts clean: whatever ran before is stopped.
  if (m_downloader) m_downloader->Dispose();
  // The old downloader goes before the pack list is cleared, so that Update cannot act on its
  // final state with an empty list.
  m_downloader.reset();
  StopRoutine();
  m_installer.reset();

  m_fullAppUpdateUrl.clear();
  m_needFullAppUpdate = false;
  m_hasNextUpdateBtn = true;
  m_sameAppVerResUpdate = false;
  m_packList.clear();
  m_downloadingInfo = {};
  m_step = {};
  m_md5Failures = 0;
  // Each Start takes a new number and its callbacks carry it. After a retry or Dispose, an answer
  // to the older request no longer matches and is dropped.
  const int check = ++m_check;
  std::weak_ptr<int> alive = m_alive;

  engine::WebRequest req;
  req.method = "GET";
  req.url = UpdateListUrl();
  req.timeoutMs = engine::Settings::GetInt(kTimeoutSetting, 10000);
  // Connecting may use at most 5 seconds of the whole limit: a limit of 10000 gives 5000, a limit
  // of 3000 gives 3000.
  req.connectTimeoutMs = std::min<long>(req.timeoutMs, 5000);
  // A zero or negative setting becomes 1, as a negative number cast to size_t would turn into an
  // enormous limit.
  req.maxBodyBytes = static_cast<size_t>(std::max(1, engine::Settings::GetInt(kListMaxSetting, kDefaultListMaxBytes)));
  engine::WebClient::Send(req, [this, alive, check, req](const engine::WebResponse& res) {
    // The token is tested first: when it has expired, `m_check` belongs to a destroyed object and
    // must not be read.
    if (alive.expired() || check != m_check) return;
    if (!Answered(res, "update list request")) return;
    const std::string key = PublicKeyPem();
    if (key.empty()) return OnListText(res.body);

    // A signed list: fetch its detached signature and check it before anything is used.
    engine::WebRequest sigReq = req;
    sigReq.maxBodyBytes = 64 * 1024;
    // <list>.sig, keeping any query after it.
    const size_t query = req.url.find('?');
    // The suffix goes on the path and not on the query: "list.json?v=2" becomes
    // "list.json.sig?v=2".
    sigReq.url = query == std::string::npos ? req.url + ".sig" : req.url.substr(0, query) + ".sig" + req.url.substr(query);
    // Copied because `res` belongs to this callback, while the signature arrives in a later one.
    // The text that is verified is then exactly the text that is parsed.
    std::string listText = res.body;
    engine::WebClient::Send(sigReq, [this, alive, check, key, listText](const engine::WebResponse& sig) {
      if (alive.expired() || check != m_check) return;
      if (!Answered(sig, "update list signature request")) return;
      auto raw = engine::Base64Decode(sig.body);
      std::string why;
      // The signature travels as base64 and covers the list's raw bytes, so the check comes before
      // any parsing.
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
  size_t packs = 0;
  for (const auto& e : *list) packs += e.updateList.size();
  GameLogger::Log("update list: " + std::to_string(text.size()) + " bytes, " + std::to_string(list->size()) +
                  " entries, " + std::to_string(packs) + " packs");
  // Done before Decide can start a download. Partial files of packs still listed are left alone,
  // so they can be resumed.
  RemoveInBackground(StalePartials(*list));
  Decide(std::move(*list));
}

// Sorts the newest application version first, then acts on the flags CalculateUpdatePackList sets.
// With 1.2 installed, a list holding 1.3 and 1.2 offers the update with a "later" choice; a list
// holding only 1.3 forces it. In the first case the packs for 1.2 stay queued until DoNextTime.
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
  // Start sets this to true; here it must be earned by an entry for exactly the installed
  // application version.
  m_hasNextUpdateBtn = false;
  std::string best = "0.0.0.0";
  for (const auto& info : list) {
    const int cmp = VersionMgr::CompareVersion(info.appVersion, vm.appVersion());
    if (cmp > 0) {
      m_needFullAppUpdate = true;
      // Keeps the address of the highest newer version. Entries with an equal version do not
      // replace it, so the first of them wins.
      if (VersionMgr::CompareVersion(info.appVersion, best) > 0) {
        best = info.appVersion;
        m_fullAppUpdateUrl = info.appUrl;
      }
    }
    if (cmp == 0) {
      m_hasNextUpdateBtn = true;
      for (const auto& pack : info.updateList) {
        // Only strictly newer packs are queued: with resources at 1.0.2, packs 1.0.1 and 1.0.2 are
        // passed over and 1.0.3 is taken. They are added in list order and sorted when the
        // download starts.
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

// Reached when the player postpones the application update. The packs were already queued by
// CalculateUpdatePackList, so no new list is requested.
void HotUpdater::DoNextTime() {
  if (m_sameAppVerResUpdate) {
    m_curPackIndex = 0;
    StartDownloadResPack(false);
  } else if (actionNothongUpdate) {
    actionNothongUpdate();
  }
}

// With `next` false the current index is started, with true the one after it. An index past the
// end, as after the last pack, means the update is complete.
void HotUpdater::StartDownloadResPack(bool next) {
  if (actionUpdateTipsText) actionUpdateTipsText("正在下载更新包，请稍等...");
  if (next) m_curPackIndex += 1;
  if (m_curPackIndex >= 0 && m_curPackIndex < static_cast<int32_t>(m_packList.size())) {
    // Oldest first matters because each installed pack raises the recorded version. If 1.0.5 were
    // installed before 1.0.4 and the run then stopped, the next run would no longer consider 1.0.4
    // newer. Sorting again on later calls leaves the order unchanged, so the index stays valid.
    std::stable_sort(m_packList.begin(), m_packList.end(), [](const PackInfo& a, const PackInfo& b) {
      return VersionMgr::CompareVersion(a.resVersion, b.resVersion) < 0;
    });
    const PackInfo& pack = m_packList[m_curPackIndex];
    GameLogger::Log("开始下载: " + pack.ToString());
    m_downloadingInfo.packIndex = m_curPackIndex;
    m_downloadingInfo.totalPackCount = static_cast<int32_t>(m_packList.size());
    m_downloadingInfo.targetDownloadSize = pack.size;
    m_downloadingInfo.curDownloadSize = 0;
    // MD5 failures are counted per pack, so a new pack starts with its full number of retries.
    if (next) m_md5Failures = 0;
    m_downloader = std::make_unique<Downloader>();
    m_downloader->Start(pack);
  } else {
    GameLogger::Log("全部热更包下载完毕");
    if (actionAllDownloadDone) actionAllDownloadDone();
  }
}

// Handles the downloader first and the routine second, so a routine created at End takes its first
// step in the same frame. While the state is Ready the server has not answered yet and there is
// nothing to report.
void HotUpdater::Update() {
  if (m_downloader) {
    switch (m_downloader->state()) {
      case Downloader::DownloadState::Ing: {
        m_downloadingInfo.curDownloadSize = m_downloader->curDownloadSize();
        float v = m_downloadingInfo.targetDownloadSize > 0
                      ? float(double(m_downloadingInfo.curDownloadSize) / double(m_downloadingInfo.targetDownloadSize))
                      : 0.0f;
        if (actionUpdateProgress) actionUpdateProgress(v);
        ReportStep(StepProgress::Step::Download, m_downloadingInfo.curDownloadSize, m_downloadingInfo.targetDownloadSize);
        break;
      }
      case Downloader::DownloadState::NoSpace:
        // Released before the error is shown, so each failure is reported once and a retry started
        // by the callback is not undone afterwards.
        m_downloader.reset();
        ShowError(kStorageError);
        break;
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
        // Release hands over the bare coroutine handle; from here on this class must destroy it,
        // either below when it is done or in StopRoutine.
        m_onDownloadItr = OnDownloadFinish().Release();
        break;
      case Downloader::DownloadState::Ready:
        break;
    }
  }
  if (m_onDownloadItr) {
    // A local copy, because the step may clear `m_onDownloadItr` or put another routine in its
    // place. `m_resuming` tells StopRoutine that the routine is running right now.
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

// Leaves `m_onDownloadItr` empty in either case, so a successor can be stored at once. A routine
// that is running is only set aside, and Update destroys it after it has suspended or returned.
void HotUpdater::StopRoutine() {
  if (!m_onDownloadItr) return;
  if (m_resuming) {
    m_orphan = m_onDownloadItr;  // cannot destroy a routine from inside itself
  } else {
    m_onDownloadItr.destroy();
  }
  m_onDownloadItr = {};
}

// Renames on the calling thread and deletes on another. The rename frees the name immediately, so
// a new download of the same pack can create its file while the old one is still being deleted. A
// path that cannot be renamed, such as a validator that was never written, is skipped.
void HotUpdater::RemoveInBackground(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::string>> aside;  // {shown name, name now}
  for (const auto& path : paths) {
    std::error_code ec;
    if (path.ends_with(".trash")) {  // left by an earlier run
      aside.emplace_back(path, path);
      continue;
    }
    const std::string trash = path + ".trash";
    fs::rename(path, trash, ec);
    if (!ec) aside.emplace_back(path, trash);
  }
  if (aside.empty()) return;
  // Assigning to a std::thread that is still joinable terminates the program, so the previous
  // removal is waited for.
  if (m_remover.joinable()) m_remover.join();
  m_remover = std::thread([aside] {
    for (const auto& [shown, trash] : aside) {
      std::error_code ec;
      if (fs::remove(trash, ec)) GameLogger::LogGreen("删除文件：" + shown);
    }
  });
}

void HotUpdater::ReportStep(StepProgress::Step step, int64_t done, int64_t total, int32_t filesDone,
                            int32_t filesTotal) {
  m_step.step = step;
  m_step.bytesDone = done;
  m_step.bytesTotal = total;
  m_step.filesDone = filesDone;
  m_step.filesTotal = filesTotal;
  m_step.packIndex = m_curPackIndex;
  m_step.packCount = static_cast<int32_t>(m_packList.size());
  // Each pack weighs its size; within a pack the download is most of the wait.
  double all = 0, before = 0;
  // Packs of 100 and 300 bytes with the second half downloaded: `before` is 100, the stage is 0.7
  // x 0.5 = 0.35, and overall is (100 + 300 x 0.35) / 400 = 0.5125. A size of 0 weighs 1, so the
  // pack still counts and the sum is not zero.
  for (size_t i = 0; i < m_packList.size(); ++i) {
    const double w = std::max<double>(1, m_packList[i].size);
    all += w;
    if (int32_t(i) < m_curPackIndex) before += w;
  }
  // Before its size is known a check has not begun; an extraction knows its size from the start.
  const double part = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0)
                                : (step == StepProgress::Step::Extract ? 1.0 : 0.0);
  // Download fills 0 to 0.7 of a pack, the check 0.7 to 0.8 and extraction 0.8 to 1, so the
  // overall value does not fall back when the step changes.
  const double stage = step == StepProgress::Step::Download ? 0.7 * part
                       : step == StepProgress::Step::Check  ? 0.7 + 0.1 * part
                                                            : 0.8 + 0.2 * part;
  const double current = m_curPackIndex < int32_t(m_packList.size()) ? std::max<double>(1, m_packList[m_curPackIndex].size) : 0;
  m_step.overall = all > 0 ? float((before + current * stage) / all) : 0.0f;
  if (actionUpdateStepProgress) actionUpdateStepProgress(m_step);
}

// Waits by yielding each frame, so the screen stays alive, then downloads the current pack again.
// The index is still valid after the wait because Start stops this routine before it clears the
// list.
engine::Routine HotUpdater::RetryAfterPause(float seconds) {
  const float until = engine::Time::unscaledTime + seconds;
  while (engine::Time::unscaledTime < until) co_await engine::NextFrame{};
  m_downloader = std::make_unique<Downloader>();
  m_downloader->Start(m_packList[m_curPackIndex]);
}

engine::Routine HotUpdater::OnDownloadFinish() {
  // A copy, since the routine lasts many frames and a reference into `m_packList` would dangle
  // once the list is cleared.
  const PackInfo pack = m_packList[m_curPackIndex];
  const std::string path = TempPathOf(pack);
  GameLogger::Log("下载完毕: " + pack.url);
  if (actionUpdateTipsText) actionUpdateTipsText("正在校验文件，请稍等...");
  // Gives the screen a frame to show the new tip before the work begins.
  co_await engine::NextFrame{};

  // The check and the extraction run on the installer's thread; this routine only reports.
  m_installer = std::make_unique<PackInstaller>();
  m_installer->Start(path, pack.md5, engine::Resources::UpdateRoot(), PackInstaller::LimitsFromSettings());
  bool md5Logged = false;
  for (;;) {
    // One snapshot per frame, so the tests and numbers below all describe the same moment.
    const PackInstaller::Progress p = m_installer->progress();
    if (p.md5Ok && !md5Logged) {
      md5Logged = true;
      GameLogger::LogGreen("MD5校验，ok: True");
      if (actionUpdateTipsText) actionUpdateTipsText("正在解压文件，请稍等...");
      GameLogger::LogGreen("解压文件：" + path);
    }
    if (p.phase == PackInstaller::Phase::Checking) {
      ReportStep(StepProgress::Step::Check, p.bytesDone, p.bytesTotal);
      if (actionUpdateProgress)
        actionUpdateProgress(p.bytesTotal > 0 ? float(double(p.bytesDone) / double(p.bytesTotal)) : 0.0f);
    } else if (p.phase == PackInstaller::Phase::Extracting || p.phase == PackInstaller::Phase::Done) {
      ReportStep(StepProgress::Step::Extract, p.bytesDone, p.bytesTotal, p.filesDone, p.filesTotal);
      // An archive without files counts as complete instead of dividing by zero.
      if (actionUpdateProgress) actionUpdateProgress(p.filesTotal > 0 ? float(p.filesDone) / float(p.filesTotal) : 1.0f);
    }
    // Tested after reporting, so the final numbers still reach the screen.
    if (p.finished()) break;
    co_await engine::NextFrame{};
  }
  const PackInstaller::Phase result = m_installer->phase();
  // Phase and error text are taken out before the installer holding them is released.
  const std::string why = m_installer->error();
  m_installer.reset();

  switch (result) {
    case PackInstaller::Phase::Md5Mismatch: {
      GameLogger::LogGreen("MD5校验，ok: False");
      // The bad file must leave its name before the retry: the Downloader takes a file of full
      // size as finished and would send the same bytes to the check again.
      RemoveInBackground({path, Downloader::ValidatorPathOf(path)});
      if (++m_md5Failures > kMd5Retries) {
        // The listed file is wrong, not the connection: stop asking the server for it.
        GameLogger::LogError("MD5校验不通过: " + pack.url + " failed its check " + std::to_string(m_md5Failures) + " times");
        m_md5Failures = 0;
        ShowError(kDataProcessingError);
        co_return;
      }
      GameLogger::LogError("MD5校验不通过，重新下载");
      // The pause doubles with each failure in a row: kRetryPauseSeconds times 1, then 2, then 4,
      // for as long as retries are allowed.
      const float pause = kRetryPauseSeconds * float(1 << (m_md5Failures - 1));
      // This routine is the one running, so StopRoutine sets it aside and frees the slot for the
      // pause routine, which takes its first step in the next frame.
      StopRoutine();
      m_onDownloadItr = RetryAfterPause(pause).Release();
      co_return;
    }
    case PackInstaller::Phase::NoSpace:
      // The downloaded pack is good: it stays for the next attempt.
      GameLogger::LogError(why);
      ShowError(kStorageError);
      co_return;
    case PackInstaller::Phase::Failed:
      // A damaged archive, or one reaching outside the update folder or over the size caps:
      // nothing of it was installed.
      GameLogger::LogError(why);
      // Removed so that a retry fetches the pack anew instead of meeting the same damaged archive.
      RemoveInBackground({path, Downloader::ValidatorPathOf(path)});
      ShowError(kDataProcessingError);
      co_return;
    default:
      break;
  }
  // The content is in place; the version file is written last, so an interruption before this
  // installs the same pack again next time.
  try {
    VersionMgr::instance().UpdateResVersion(pack.resVersion);
  } catch (const std::exception& e) {
    GameLogger::LogError(std::string("recording the resource version failed: ") + e.what());
    ShowError(kDataProcessingError);
    co_return;
  }
  RemoveInBackground({path, Downloader::ValidatorPathOf(path)});
  // Still inside this routine: it either creates the next downloader or, after the last pack,
  // calls `actionAllDownloadDone`. A Dispose from that callback therefore meets a running routine,
  // the case StopRoutine sets aside.
  StartDownloadResPack(true);
}

// Joins the threads this object started, so it can block for a while. It may be called repeatedly,
// and Start works again afterwards. Partial files stay on disk for a later resume.
void HotUpdater::Dispose() {
  if (m_downloader) m_downloader->Dispose();
  m_downloader.reset();
  StopRoutine();
  m_installer.reset();  // stops and waits for a running check or extraction
  if (m_remover.joinable()) m_remover.join();
  ++m_check;  // a list answer still on its way is dropped
}
