/*
 * Fills a list with reward rows and gives their buttons a handler that restyles the row locally,
 * with no request sent. OnCreate finds the list container and its first child, which OnOpen then
 * uses as the pattern for rows the template does not supply.
 */
#include "game/screens/forms/DanForm.h"

#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "game/content/I18N.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(DanForm, b.Base<UiModel>());

void DanForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "img_bg")) ScaleAdapter(&bg->transform());
  forms::OnClick(this, "img_bg/btn_return", [] {
    forms::ClickSound();
    // Clears the whole stack instead of popping one form, so forms below this one close too.
    if (UiStack* s = UiStack::Instance.Get()) s->Clear();
  });
  if (auto* content = forms::Child(this, "img_bg/list/Viewport/Content")) {
    itemParent = &content->transform();
    // The first child serves both as the pattern for copies and as row 0 itself.
    if (content->transform().childCount() > 0) item = content->transform().GetChild(0)->gameObject();
  }
}

void DanForm::OnOpen() {
  itemInfoList.clear();
  engine::Transform* content = itemParent.Get();
  if (!content || !item) {
    GameLogger::LogError("DanForm: the template has no rank row");
    return;
  }
  for (int i = 0; i < kRows; ++i) {
    engine::GameObject* row = forms::ListRow(content, item.Get(), i);
    if (!row) continue;
    ItemInfo info;
    info.btn_lingqu = forms::Get<engine::Button>(row, "btn_lingqu");
    info.txt_zhuangtai = forms::Get<engine::Text>(row, "zhuangtai");
    info.img_zhezhao = forms::Child(row, "img_award/Image");
    if (info.btn_lingqu) {
      // The listener outlives the local `info`, so it captures its own copies of the weak
      // references and tests them on click.
      auto btn = info.btn_lingqu;
      auto status = info.txt_zhuangtai;
      auto cover = info.img_zhezhao;
      info.btn_lingqu->onClick.AddListener([i, btn, status, cover] {
        forms::ClickSound();
        if (status) status->SetText(I18N::GetStr(kClaimedText));  // "(已领取)"
        forms::Show(cover.Get(), false);
        if (btn) btn->SetEnabled(false);
        GameLogger::Log(std::to_string(i));
      });
    }
    itemInfoList.push_back(info);
  }
}
