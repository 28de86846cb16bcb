#pragma once
// Interactive controls: Button, Toggle (with ToggleGroup), Slider, InputField and Dropdown.
// Each fires a UIEvent; handlers run in the order added (see UIEvent.h).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;
  glm::vec4 normalColor{1, 1, 1, 1};
  glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1};
  glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  void Awake() override;
  void OnEnable() override { ApplyTint(); }
  bool WantsFrameCalls() const override { return false; }

  void SetInteractable(bool on);
  // Interactable itself and under no non-interactable canvas group.
  bool IsInteractable() const;
  bool isPressed() const { return m_pressed; }
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;

 protected:
  void ApplyTint();
  bool m_pressed = false;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  UIEvent<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  // A click as the pointer would make it (respects interactable).
  void Press();
};

class Toggle;

class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  bool WantsFrameCalls() const override { return false; }
  void RegisterToggle(Toggle* t);
  void UnregisterToggle(Toggle* t);
  void NotifyToggleOn(Toggle* t, bool sendCallback);
  bool AnyTogglesOn() const;
  void SetAllTogglesOff(bool sendCallback = true);
  // Whether a toggle other than `t` is on.
  bool AnyOtherOn(const Toggle* t) const;

 private:
  std::vector<Ref<Toggle>> m_toggles;
};

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  bool isOn = true;
  Ref<Graphic> graphic;  // the check mark, shown while on
  Ref<ToggleGroup> group;
  UIEvent<bool> onValueChanged;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void SetIsOn(bool on, bool sendCallback = true);
  void SetIsOnWithoutNotify(bool on) { SetIsOn(on, false); }
  void OnPointerClick(PointerEventData& e) override;
  void SetGroup(ToggleGroup* g);

 private:
  friend class ToggleGroup;
  void SetRaw(bool on, bool sendCallback);
  void ShowGraphic();
};

class Slider : public Selectable, public IDragHandler {
 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  float value = 0;  // read freely; write through SetValue
  Direction direction = Direction::LeftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  UIEvent<float> onValueChanged;

  void Awake() override;
  // Clamps to [minValue, maxValue] (rounded with wholeNumbers); fires onValueChanged when the
  // value changes.
  void SetValue(float v, bool sendCallback = true);
  void SetValueWithoutNotify(float v) { SetValue(v, false); }
  float normalizedValue() const;
  void SetNormalizedValue(float n);
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;

 private:
  void FromPointer(glm::vec2 screenPoint);
  void UpdateVisuals();
};

class InputField : public Selectable, public IPointerClickHandler, public ISelectHandler, public IDeselectHandler {
 public:
  std::string text;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  int characterLimit = 0;  // code points; 0 = no limit
  UIEvent<std::string> onValueChanged;
  UIEvent<std::string> onEndEdit;

  void Awake() override;
  void Update() override;
  bool WantsFrameCalls() const override { return true; }
  bool isFocused() const { return m_focused; }
  void SetText(std::string t, bool sendCallback = true);
  void ActivateInputField();
  // Ends editing (fires onEndEdit with the text) when it was being edited.
  void DeactivateInputField();
  void OnPointerClick(PointerEventData& e) override;
  void OnSelect() override {}
  void OnDeselect() override { DeactivateInputField(); }

 private:
  void UpdateLabel();
  bool m_focused = false;
};

class Dropdown : public Selectable, public IPointerClickHandler {
 public:
  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
  };
  std::vector<OptionData> options;
  int value = 0;  // read freely; write through SetValue
  Ref<Text> captionText;
  Ref<Image> captionImage;
  Ref<RectTransform> itemTemplate;  // inactive list template holding one Toggle item with a Text
  UIEvent<int> onValueChanged;

  void Awake() override;
  void OnDestroy() override;
  // Clamps to the options; fires onValueChanged when the value changes.
  void SetValue(int v, bool sendCallback = true);
  void SetValueWithoutNotify(int v) { SetValue(v, false); }
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();
  void RefreshShownValue();
  void Show();
  void Hide();
  bool isShowing() const { return bool(m_list); }
  void OnPointerClick(PointerEventData& e) override;

 private:
  Ref<GameObject> m_list;
};

}  // namespace engine
