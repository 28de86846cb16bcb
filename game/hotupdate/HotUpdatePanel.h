#pragma once
// The screen of a resource update (panel 1): installed versions, a progress bar with its
// percentage, a tip line, the application-update dialog (with or without "later") and the
// error dialog with retry and "play with the installed content".  Owns the HotUpdater, steps it every frame and turns its callbacks
// into screen changes.
#include <functional>
#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/hotupdate/BasePanel.h"
#include "game/hotupdate/HotUpdater.h"

class HotUpdatePanel : public BasePanel {
 public:
  static constexpr int kPanelId = 1;
  static constexpr const char* kTemplate = "BaseRes/HotUpdatePanel.prefab";

  engine::Ref<engine::Text> m_versionText;
  engine::Ref<engine::Slider> m_progressSlider;
  engine::Ref<engine::Text> m_progressText;
  engine::Ref<engine::Text> m_tipsText;
  engine::Ref<engine::GameObject> m_appUpdateDlg;
  engine::Ref<engine::Button> m_nextBtn;
  engine::Ref<engine::Button> m_fullAppUpdateBtn;
  engine::Ref<engine::GameObject> m_errorTipsDlg;
  engine::Ref<engine::Text> m_errorText;
  engine::Ref<engine::Button> m_retryBtn;
  engine::Ref<engine::Button> m_playBtn;  // "playBtn": optional in the template
  std::unique_ptr<HotUpdater> m_hotUpdater;
  // Runs when the panel finishes (nothing to update, or every pack installed).
  std::function<void()> m_cb;

  HotUpdatePanel();
  ~HotUpdatePanel() override;

  // Calls `cb` at once; shows nothing.
  static void Show(const std::function<void()>& cb);
  using BasePanel::Show;

  void OnShow(engine::Transform* parent) override;
  void Update() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

  void ShowForceAppUpdateDlg();
  void ShowUnForceAppUpdateDlg();
  void ShowErrorTips(int code);
  void UpdateTipsText(const std::string& s);
  void UpdateProgress(float v);
  // The detail under the tip: pack, bytes and files of the current step, and the whole update.
  void UpdateStepProgress(const HotUpdater::StepProgress& p);
  static std::string StepText(const HotUpdater::StepProgress& p);
  void NothingUpdate();
  void OnAllDownloadDone();
  void OnNextBtnClick();
  void OnFullAppUpdateBtnClick();
  void OnRetryBtnClick();
  // Gives up on this update: the game starts with the content already installed.
  void OnPlayBtnClick();
  void Finish();

  // "%.2f%%" of v x 100 ("1.00%" for 0.01).
  static std::string ProgressText(float v);

 private:
  bool SetUi(engine::GameObject* root);
  void StartUpdate();
  bool m_finishPending = false;
  std::string m_tip;  // the tip line without its detail
  engine::Ref<engine::GameObject> m_ui;  // the instantiated template
};
