/*
 * Connects the updater to the widgets of an instantiated template. OnShow builds the screen, SetUi
 * finds its widgets and hooks up the buttons, and StartUpdate creates the HotUpdater, sets its
 * actions and starts it; after that Update drives it frame by frame. The ways out of the screen
 * meet in Finish, which hides the panel and then runs `m_cb`. The caller sets `m_cb` after the
 * panel is shown, so a failure inside OnShow is finished one Update later.
 */
#include "game/hotupdate/HotUpdatePanel.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Registry.h"
#include "game/content/ResourceManager.h"
#include "game/hotupdate/PanelMgr.h"
#include "game/hotupdate/VersionMgr.h"
#include "game/screens/PrefabBinder.h"
#include "game/shell/GameLogger.h"
#include "game/shell/StringFormat.h"

HS_REGISTER_COMPONENT(HotUpdatePanel, b.Base<BasePanel>()
                                          .Method("OnNextBtnClick", &HotUpdatePanel::OnNextBtnClick)
                                          .Method("OnFullAppUpdateBtnClick", &HotUpdatePanel::OnFullAppUpdateBtnClick)
                                          .Method("OnRetryBtnClick", &HotUpdatePanel::OnRetryBtnClick)
                                          .Method("OnPlayBtnClick", &HotUpdatePanel::OnPlayBtnClick));

HotUpdatePanel::HotUpdatePanel() = default;
HotUpdatePanel::~HotUpdatePanel() = default;

void HotUpdatePanel::Show(const std::function<void()>& cb) {
  if (cb) cb();
}

void HotUpdatePanel::OnShow(engine::Transform* parent) {
  BasePanel::OnShow(parent);
  // Shown again after finishing: the new update gets a fresh screen, not a second copy on top.
  if (m_ui) engine::DestroyImmediate(m_ui.Get());
  // Ends the earlier run's download, routine and threads here, because StartUpdate, which replaces
  // the object, is not reached when the template fails.
  if (m_hotUpdater) m_hotUpdater->Dispose();
  engine::GameObject* ui = ResourceManager::instance().Instantiate<engine::GameObject>(kTemplate);
  m_ui = ui;
  if (ui) ui->transform().SetParent(parent, false);
  if (!ui || !SetUi(ui)) {
    // Without its template the panel cannot ask anything: the game goes on without an update.
    GameLogger::LogError(std::string("HotUpdatePanel: the template ") + kTemplate + " is missing or incomplete");
    m_finishPending = true;  // next frame, once the caller has set m_cb
    return;
  }
  StartUpdate();
}

// Looks the widgets up by their names in the binder. A missing required widget returns false
// before a listener is attached, and OnShow then gives up on the update.
bool HotUpdatePanel::SetUi(engine::GameObject* root) {
  auto* binder = root->GetComponent<PrefabBinder>();
  if (!binder) return false;
  m_versionText = binder->GetObj<engine::Text>("versionText");
  m_progressSlider = binder->GetObj<engine::Slider>("progressSlider");
  m_progressText = binder->GetObj<engine::Text>("progressText");
  m_tipsText = binder->GetObj<engine::Text>("tipsText");
  m_appUpdateDlg = binder->GetObj<engine::GameObject>("appUpdateDlg");
  m_nextBtn = binder->GetObj<engine::Button>("nextBtn");
  m_fullAppUpdateBtn = binder->GetObj<engine::Button>("updateBtn");
  m_errorTipsDlg = binder->GetObj<engine::GameObject>("errorTipsDlg");
  m_errorText = binder->GetObj<engine::Text>("errorText");
  m_retryBtn = binder->GetObj<engine::Button>("retryBtn");
  m_playBtn = binder->GetObj<engine::Button>("playBtn");
  if (!m_versionText || !m_progressSlider || !m_progressText || !m_tipsText || !m_appUpdateDlg || !m_nextBtn ||
      !m_fullAppUpdateBtn || !m_errorTipsDlg || !m_errorText || !m_retryBtn)
    return false;
  // The listeners hold a Ref and test it, so a click arriving after the panel is gone does
  // nothing.
  engine::Ref<HotUpdatePanel> self(this);
  m_nextBtn->onClick.AddListener([self] {
    if (self) self->OnNextBtnClick();
  });
  m_fullAppUpdateBtn->onClick.AddListener([self] {
    if (self) self->OnFullAppUpdateBtnClick();
  });
  m_retryBtn->onClick.AddListener([self] {
    if (self) self->OnRetryBtnClick();
  });
  if (m_playBtn)
    m_playBtn->onClick.AddListener([self] {
      if (self) self->OnPlayBtnClick();
    });
  return true;
}

void HotUpdatePanel::StartUpdate() {
  auto& vm = VersionMgr::instance();
  m_versionText->SetText(Format("app: {0} res: {1}", vm.appVersion(), vm.resVersion()));
  m_progressSlider->SetValue(0);
  m_progressText->SetText("0%");
  m_tip = "正在请求更新，请稍等...";
  m_tipsText->SetText(m_tip);

  m_hotUpdater = std::make_unique<HotUpdater>();
  // A plain `this` is enough here: the panel owns the updater, whose destructor stops its work.
  // The actions are set before Start because the updater silently skips an empty one, and an early
  // report would be lost.
  m_hotUpdater->actionForceFullAppUpdate = [this] { ShowForceAppUpdateDlg(); };
  m_hotUpdater->actionWeakFullAppUpdate = [this] { ShowUnForceAppUpdateDlg(); };
  m_hotUpdater->actionShowErrorTips = [this](int code) { ShowErrorTips(code); };
  m_hotUpdater->actionUpdateTipsText = [this](const std::string& s) { UpdateTipsText(s); };
  m_hotUpdater->actionNothongUpdate = [this] { NothingUpdate(); };
  m_hotUpdater->actionUpdateProgress = [this](float v) { UpdateProgress(v); };
  m_hotUpdater->actionUpdateStepProgress = [this](const HotUpdater::StepProgress& p) { UpdateStepProgress(p); };
  m_hotUpdater->actionAllDownloadDone = [this] { OnAllDownloadDone(); };
  m_hotUpdater->Init();
  m_hotUpdater->Start();
}

void HotUpdatePanel::Update() {
  // The flag is cleared before Finish, so the pending finish is carried out once.
  if (m_finishPending) {
    m_finishPending = false;
    Finish();
    return;
  }
  if (m_hotUpdater) m_hotUpdater->Update();
}

// Quit, destroy and the updater's own destructor may all call Dispose; it tolerates being
// repeated.
void HotUpdatePanel::OnApplicationQuit() {
  if (m_hotUpdater) m_hotUpdater->Dispose();
}

void HotUpdatePanel::OnDestroy() {
  if (m_hotUpdater) m_hotUpdater->Dispose();
}

// Without the next button the player cannot put the application update off.
void HotUpdatePanel::ShowForceAppUpdateDlg() {
  if (m_appUpdateDlg) m_appUpdateDlg->SetActive(true);
  if (m_nextBtn) m_nextBtn->gameObject()->SetActive(false);
}

void HotUpdatePanel::ShowUnForceAppUpdateDlg() {
  if (m_appUpdateDlg) m_appUpdateDlg->SetActive(true);
  // Switched on explicitly, since a forced dialog shown earlier may have hidden it.
  if (m_nextBtn) m_nextBtn->gameObject()->SetActive(true);
}

void HotUpdatePanel::ShowErrorTips(int code) {
  if (m_errorTipsDlg) m_errorTipsDlg->SetActive(true);
  if (!m_errorText) return;
  // The last branch serves kProtocolError, an answer outside 200 to 299, and any code not listed
  // above it.
  if (code == HotUpdater::kConnectionError)
    m_errorText->SetText("连击更新服务器失败，请重试！");
  else if (code == HotUpdater::kDataProcessingError)
    m_errorText->SetText("下载异常，请检查网络并重试！");
  else if (code == HotUpdater::kStorageError)
    m_errorText->SetText("not enough storage");
  else
    m_errorText->SetText("请求更新服务器失败，请重试！");
}

void HotUpdatePanel::UpdateTipsText(const std::string& s) {
  // Kept apart from the label so that UpdateStepProgress appends its detail to the bare tip
  // instead of to its own previous output.
  m_tip = s;
  if (m_tipsText) m_tipsText->SetText(s);
}

// `packIndex` counts from zero and is shown from one. Pack 0 of 2 with 1572864 of 4194304 bytes
// and an overall of 0.25, while downloading, gives "包 1/2 · 1.5/4.0 MB · 总进度 25%". File counts are
// added for extraction only.
std::string HotUpdatePanel::StepText(const HotUpdater::StepProgress& p) {
  char bytes[64];
  std::snprintf(bytes, sizeof bytes, "%.1f/%.1f MB", double(p.bytesDone) / 1048576.0, double(p.bytesTotal) / 1048576.0);
  std::string text = "包 " + std::to_string(p.packIndex + 1) + "/" + std::to_string(p.packCount) + " · " + bytes;
  if (p.step == HotUpdater::StepProgress::Step::Extract)
    text += " · 文件 " + std::to_string(p.filesDone) + "/" + std::to_string(p.filesTotal);
  char overall[32];
  std::snprintf(overall, sizeof overall, " · 总进度 %.0f%%", double(p.overall) * 100.0);
  return text + overall;
}

void HotUpdatePanel::UpdateStepProgress(const HotUpdater::StepProgress& p) {
  if (m_tipsText) m_tipsText->SetText(m_tip + "  " + StepText(p));
}

std::string HotUpdatePanel::ProgressText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", double(v) * 100.0);
  return buf;
}

void HotUpdatePanel::UpdateProgress(float v) {
  // The bar has a floor of 5% but the text does not: 0.01 draws the bar at 0.05 beside "1.00%".
  if (m_progressSlider) m_progressSlider->SetValue(std::max(v, 0.05f));
  if (m_progressText) m_progressText->SetText(ProgressText(v));
}

void HotUpdatePanel::NothingUpdate() { Finish(); }
void HotUpdatePanel::OnAllDownloadDone() { Finish(); }

void HotUpdatePanel::OnNextBtnClick() {
  if (m_appUpdateDlg) m_appUpdateDlg->SetActive(false);
  // Starts the resource packs already queued for the installed application version, or ends
  // through NothingUpdate when there are none.
  if (m_hotUpdater) m_hotUpdater->DoNextTime();
}

void HotUpdatePanel::OnFullAppUpdateBtnClick() {
  // The dialog stays open, so the player returning from the download page finds the same choice.
  if (m_hotUpdater) m_hotUpdater->DoFullAppUpdate();
}

void HotUpdatePanel::OnRetryBtnClick() {
  if (m_errorTipsDlg) m_errorTipsDlg->SetActive(false);
  // Start requests the list again instead of continuing the old attempt; a partial pack that is
  // still listed can be resumed from disk.
  if (m_hotUpdater) m_hotUpdater->Start();
}

void HotUpdatePanel::OnPlayBtnClick() {
  if (m_errorTipsDlg) m_errorTipsDlg->SetActive(false);
  // Stops the download and any check or extraction before the game starts using the installed
  // content. Dispose does not delete a partial pack, so a later run can pick it up.
  if (m_hotUpdater) m_hotUpdater->Dispose();
  GameLogger::LogWarning("hot update left for later: the game starts with the installed content");
  Finish();
}

// May run inside an updater callback. `m_cb` stays set afterwards, so a callback that must run
// once needs its own guard, like the `done` flag in HotUpdateLaunch.
void HotUpdatePanel::Finish() {
  PanelMgr::instance().HidePanel(kPanelId);
  if (m_cb) m_cb();
}
