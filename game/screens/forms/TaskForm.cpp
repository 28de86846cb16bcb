/*
 * Collects the controls of the task rows and gives each claim button its local effect. OnCreate
 * finds the list and takes its first child as the model row; OnOpen needs both and rebuilds
 * itemInfoList from them. A claim stays on screen only: it swaps the row's state objects and logs
 * the row index, with no request sent.
 */
#include "game/screens/forms/TaskForm.h"

#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(TaskForm, b.Base<UiModel>());

void TaskForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "img_bg")) ScaleAdapter(&bg->transform());
  forms::OnClick(this, "img_bg/btn_return", [] {
    forms::ClickSound();
    if (UiStack* s = UiStack::Instance.Get()) s->Clear();
  });
  if (auto* content = forms::Child(this, "img_bg/img_bg/list/Viewport/Content")) {
    itemParent = &content->transform();
    // An empty list leaves item unset, which OnOpen reports before giving up.
    if (content->transform().childCount() > 0) item = content->transform().GetChild(0)->gameObject();
  }
}

void TaskForm::OnOpen() {
  itemInfoList.clear();
  engine::Transform* content = itemParent.Get();
  if (!content || !item) {
    GameLogger::LogError("TaskForm: the template has no task row");
    return;
  }
  for (int i = 0; i < kRows; ++i) {
    engine::GameObject* row = forms::ListRow(content, item.Get(), i);
    // A row that cannot be had is skipped, so an index in itemInfoList may be lower than the row
    // number.
    if (!row) continue;
    ItemInfo info;
    info.obj_zhuangtai = forms::Child(row, "zhuangtai");
    info.tet = forms::Get<engine::Text>(row, "Text");
    info.obj_jindu = forms::Child(row, "img_jindu/slider/Image");
    info.text_wc_num = forms::Get<engine::Text>(row, "img_jindu/Text");
    info.reach_num = forms::Get<engine::Text>(row, "img_jindu/Text (2)");
    info.reward_num = forms::Get<engine::Text>(row, "img_jiangli/Text");
    info.txt_weiwancheng = forms::Child(row, "zhuangtai/txt_weiwancheng");
    info.txt_yiwancheng = forms::Child(row, "zhuangtai/txt_yiwancheng");
    info.sld_jindu = forms::Get<engine::Slider>(row, "img_jindu/Slider");
    info.task_reward = forms::Get<engine::Image>(row, "img_jiangli/Image");
    info.btn_lingqu = forms::Get<engine::Button>(row, "zhuangtai/btn_lingqu");
    // Both captions start hidden, leaving the claim button as the state shown until it is pressed.
    forms::Show(info.txt_weiwancheng.Get(), false);
    forms::Show(info.txt_yiwancheng.Get(), false);
    if (info.btn_lingqu) {
      // The handler holds its own references, not a pointer into info, which is a local that ends
      // with this pass.
      auto claim = info.btn_lingqu;
      auto done = info.txt_yiwancheng, notDone = info.txt_weiwancheng;
      info.btn_lingqu->onClick.AddListener([i, claim, done, notDone] {
        forms::ClickSound();
        forms::Show(claim.Get(), false);
        forms::Show(done.Get(), true);
        forms::Show(notDone.Get(), false);
        GameLogger::Log(std::to_string(i));
      });
    }
    itemInfoList.push_back(info);
  }
}
