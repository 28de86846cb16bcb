#pragma once
// The reward popup: one item picture and its amount.  Refreshes the balance when it opens and
// runs an optional action when it is destroyed.
#include <functional>
#include <string>

#include "engine/ui/Graphic.h"
#include "game/screens/UiModel.h"

class GetForm : public UiModel {
 public:
  engine::Ref<engine::Image> icon;
  engine::Ref<engine::Text> txt_num;
  std::function<void()> callback;

  // Callers call this right after pushing the popup, before its first frame.
  void Init(const std::string& spriteName, const std::string& num, std::function<void()> onClose = nullptr);

  void OnCreate() override;
  void OnOpen() override;
  void OnRelease() override;
};
