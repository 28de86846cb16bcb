/*
 * Implements the behaviour of the interactive controls and registers their fields and methods for
 * use from templates. Pointer events reach a handler, pass the active and interactable checks, and
 * then go through a setter such as SetValue, SetIsOn or SetText. Those setters store the new value
 * first, then refresh the linked graphics, and fire the event last, so a listener sees the control
 * already updated. Setting a value that is already held fires nothing. Each derived Awake calls
 * Selectable::Awake first, and toggles in a group also coordinate through a shared ToggleGroup.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/input/Input.h"
#include "engine/ui/TextLayout.h"

namespace engine {

// Drop-down options in templates: a plain string, or {"text": "...", "image": {"asset": uri}}.
template <>
struct FieldTraits<Dropdown::OptionData> {
  static void Load(Dropdown::OptionData& d, const nlohmann::json& j, LoadContext& ctx) {
    // The short form sets only the text and leaves the image as it was.
    if (j.is_string()) {
      d.text = j.get<std::string>();
      return;
    }
    // A missing "text" gives an empty caption, and a missing "image" leaves the image untouched.
    d.text = j.value("text", std::string());
    if (j.contains("image")) FieldTraits<std::shared_ptr<Sprite>>::Load(d.image, j["image"], ctx);
  }
  static void Copy(Dropdown::OptionData& d, const Dropdown::OptionData& s, const CopyContext&) { d = s; }
  static Value Get(const Dropdown::OptionData& v) { return Value(v.text); }
  // Only the text travels through Value, so the image is dropped here; otherwise the old picture
  // would stay beside the new text.
  static bool Set(Dropdown::OptionData& d, const Value& v) {
    d.text = v.AsString();
    d.image.reset();
    return true;
  }
};

HS_REGISTER_COMPONENT(Selectable, b.Field("interactable", &Selectable::interactable)
                                      .Field("targetGraphic", &Selectable::targetGraphic)
                                      .Field("normalColor", &Selectable::normalColor)
                                      .Field("pressedColor", &Selectable::pressedColor)
                                      .Field("disabledColor", &Selectable::disabledColor));
HS_REGISTER_COMPONENT(Button, b.Base<Selectable>().Method("Press", &Button::Press));
HS_REGISTER_COMPONENT(ToggleGroup, b.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff));
HS_REGISTER_COMPONENT(Toggle, b.Base<Selectable>()
                                  .Field("isOn", &Toggle::isOn)
                                  .Field("graphic", &Toggle::graphic)
                                  .Field("group", &Toggle::group));
HS_REGISTER_COMPONENT(Slider, b.Base<Selectable>()
                                  .Field("minValue", &Slider::minValue)
                                  .Field("maxValue", &Slider::maxValue)
                                  .Field("wholeNumbers", &Slider::wholeNumbers)
                                  .Field("value", &Slider::value)
                                  .Field("direction", &Slider::direction)
                                  .Field("fillRect", &Slider::fillRect)
                                  .Field("handleRect", &Slider::handleRect));
HS_REGISTER_COMPONENT(InputField, b.Base<Selectable>()
                                      .Field("text", &InputField::text)
                                      .Field("textComponent", &InputField::textComponent)
                                      .Field("placeholder", &InputField::placeholder)
                                      .Field("characterLimit", &InputField::characterLimit));
// "template" is a reserved word in C++, so the member behind that field name is itemTemplate.
HS_REGISTER_COMPONENT(Dropdown, b.Base<Selectable>()
                                    .Field("options", &Dropdown::options)
                                    .Field("value", &Dropdown::value)
                                    .Field("captionText", &Dropdown::captionText)
                                    .Field("captionImage", &Dropdown::captionImage)
                                    .Field("template", &Dropdown::itemTemplate)
                                    .Method("Show", &Dropdown::Show)
                                    .Method("Hide", &Dropdown::Hide));

// ---------------------------------------------------------------- Selectable

void Selectable::Awake() {
  // A graphic assigned beforehand wins; otherwise the one on the same object is tinted.
  if (!targetGraphic) targetGraphic = gameObject()->GetComponent<Graphic>();
  if (!gameObject()->GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

// Switching off also ends a press in progress, so the control does not come back in its pressed
// colour when it is switched on again.
void Selectable::SetInteractable(bool on) {
  if (interactable == on) return;
  interactable = on;
  if (!on) m_pressed = false;
  ApplyTint();
}

// Walks from this object up to the root, so one enabled, non-interactable CanvasGroup on the
// object itself or on any ancestor blocks the control. The answer is worked out afresh at each
// call, and no change in a group needs to be announced.
bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  for (const Transform* t = &transform(); t; t = t->parent())
    for (auto& c : t->gameObject()->components())
      if (auto* g = dynamic_cast<CanvasGroup*>(c.get()); g && g->enabled() && !g->interactable) return false;
  return true;
}

void Selectable::ApplyTint() {
  if (Graphic* g = targetGraphic.Get()) {
    glm::vec4 want = !interactable ? disabledColor : m_pressed ? pressedColor : normalColor;
    g->SetTint(want);
  }
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) m_pressed = true;
  ApplyTint();
}

// The press is cleared without an interactable check, so a control blocked while held still leaves
// its pressed state.
void Selectable::OnPointerUp(PointerEventData&) {
  m_pressed = false;
  ApplyTint();
}

// ---------------------------------------------------------------- Button

void Button::OnPointerClick(PointerEventData&) { Press(); }

// The checks sit here rather than in OnPointerClick, so a press made by code or through the
// registered method obeys the same rules as a click.
void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

// ---------------------------------------------------------------- ToggleGroup / Toggle

void ToggleGroup::RegisterToggle(Toggle* t) {
  for (auto& r : m_toggles)
    if (r.Get() == t) return;
  m_toggles.emplace_back(t);
}

// Empty references are swept out along with the toggle, which keeps the list from filling with
// dead entries. Calling it for a toggle that is not listed is harmless, so OnDisable and OnDestroy
// can both do so.
void ToggleGroup::UnregisterToggle(Toggle* t) {
  std::erase_if(m_toggles, [t](const Ref<Toggle>& r) { return !r || r.Get() == t; });
}

// Switches the others off through SetRaw, which skips the group rule and does not call back into
// the group.
void ToggleGroup::NotifyToggleOn(Toggle* t, bool sendCallback) {
  // Iterates over a copy, because a listener may enable, disable or regroup a toggle and so change
  // m_toggles during the loop.
  auto list = m_toggles;
  for (auto& r : list)
    if (Toggle* o = r.Get(); o && o != t && o->isOn) o->SetRaw(false, sendCallback);
}

bool ToggleGroup::AnyTogglesOn() const {
  for (auto& r : m_toggles)
    if (Toggle* o = r.Get(); o && o->isOn) return true;
  return false;
}

bool ToggleGroup::AnyOtherOn(const Toggle* t) const {
  for (auto& r : m_toggles)
    if (Toggle* o = r.Get(); o && o != t && o->isOn) return true;
  return false;
}

// SetIsOn refuses to switch off the last toggle that is on, so the rule is lifted for the length
// of the loop and restored afterwards. Listeners called meanwhile see allowSwitchOff as true.
void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  bool old = allowSwitchOff;
  allowSwitchOff = true;
  auto list = m_toggles;
  for (auto& r : list)
    if (Toggle* o = r.Get()) o->SetIsOn(false, sendCallback);
  allowSwitchOff = old;
}

void Toggle::Awake() {
  Selectable::Awake();
  ShowGraphic();
}

// Membership follows the enabled state: a disabled toggle is not in the list and neither counts as
// on for the group nor gets switched off by it.
void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* g = group.Get()) g->RegisterToggle(this);
}

void Toggle::OnDisable() {
  if (ToggleGroup* g = group.Get()) g->UnregisterToggle(this);
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group.Get()) g->UnregisterToggle(this);
}

// Leaves the old group before joining the new one; null just leaves. An inactive toggle is
// registered later, by OnEnable. A toggle that joins while on switches the other members off, with
// their callbacks.
void Toggle::SetGroup(ToggleGroup* g) {
  if (ToggleGroup* old = group.Get()) old->UnregisterToggle(this);
  group = g;
  if (g && isActiveAndEnabled()) {
    g->RegisterToggle(this);
    if (isOn) g->NotifyToggleOn(this, true);
  }
}

void Toggle::SetIsOn(bool on, bool sendCallback) {
  if (isOn == on) return;
  ToggleGroup* g = group.Get();
  // The rule binds only while both the group and the toggle are active. Clicking the one toggle
  // that is on therefore changes nothing, unless allowSwitchOff is set.
  if (g && g->isActiveAndEnabled() && isActiveAndEnabled() && !on && !g->allowSwitchOff) {
    if (!g->AnyOtherOn(this)) return;  // the group keeps one toggle on
  }
  SetRaw(on, sendCallback);
  // This toggle is already on, and its listeners have run, before the others go off; a listener
  // may briefly see two toggles on.
  if (on && g && g->isActiveAndEnabled() && isActiveAndEnabled()) g->NotifyToggleOn(this, sendCallback);
}

// Changes the state with no group check and no test for an unchanged value; callers do both.
void Toggle::SetRaw(bool on, bool sendCallback) {
  isOn = on;
  ShowGraphic();
  if (sendCallback) onValueChanged.Invoke(on);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.Get()) g->SetEnabled(isOn);
  UiGeneration::Touch();
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!isOn);
}

// ---------------------------------------------------------------- Slider

void Slider::Awake() {
  Selectable::Awake();
  // Brings a loaded value into range without telling listeners.
  SetValue(value, false);
  UpdateVisuals();
}

void Slider::SetValue(float v, bool sendCallback) {
  // Ordering the limits keeps std::clamp defined when minValue is greater than maxValue.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // NaN would pass through the clamp and never compare equal to the stored value, so each later
  // call would count as a change.
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // The visuals are refreshed even for an equal value, because SetMinValue and SetMaxValue shift
  // the handle without changing the value.
  if (v == value) {
    UpdateVisuals();
    return;
  }
  value = v;
  UpdateVisuals();
  if (sendCallback) onValueChanged.Invoke(value);
}

// A range of almost zero gives 0 instead of a division by zero. Reversed limits work too: with min
// 10, max 0 and value 2, -8 / -10 gives 0.8.
float Slider::normalizedValue() const {
  if (std::fabs(maxValue - minValue) < 1e-9f) return 0;
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

// Setting the value again pulls it into the new range and notifies if it moved: with value 0.2,
// raising the minimum to 0.5 makes it 0.5 and fires onValueChanged.
void Slider::SetMinValue(float v) {
  minValue = v;
  SetValue(value);
}

void Slider::SetMaxValue(float v) {
  maxValue = v;
  SetValue(value);
}

// Places the fill and handle by their anchors, which are fractions of the parent rectangle. With a
// normalised value of 0.25 going LeftToRight, the fill spans 0 to 0.25 and the handle sits at
// 0.25; going RightToLeft, the fill spans 0.75 to 1 and the handle sits at 0.75.
void Slider::UpdateVisuals() {
  float n = normalizedValue();
  bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
  if (RectTransform* f = fillRect.Get()) {
    glm::vec2 mn(0), mx(1);
    if (reverse)
      mn[axis] = 1 - n;
    else
      mx[axis] = n;
    f->anchorMin = mn;
    f->anchorMax = mx;
    f->ApplyNow();
  }
  if (RectTransform* h = handleRect.Get()) {
    glm::vec2 mn(0), mx(1);
    mn[axis] = mx[axis] = reverse ? 1 - n : n;
    h->anchorMin = mn;
    h->anchorMax = mx;
    h->ApplyNow();
  }
  UiGeneration::Touch();
}

// Measures against the handle's parent, since the handle's anchors are fractions of it, then the
// fill's parent, then the slider's own rectangle. For an area with x = -100 and width 200, a local
// x of 50 gives 150 / 200 = 0.75, or 0.25 going RightToLeft. A point that can't be converted, or
// an area without length, leaves the value alone.
void Slider::FromPointer(glm::vec2 screenPoint) {
  RectTransform* area = nullptr;
  if (RectTransform* h = handleRect.Get()) area = h->parentRect();
  if (!area)
    if (RectTransform* f = fillRect.Get()) area = f->parentRect();
  if (!area) area = gameObject()->GetComponent<RectTransform>();
  if (!area) return;
  glm::vec2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*area, screenPoint, local)) return;
  Rect r = area->rect();
  int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
  float len = axis == 0 ? r.width : r.height;
  if (len <= 0) return;
  float n = ((axis == 0 ? local.x - r.x : local.y - r.y)) / len;
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) n = 1 - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (isActiveAndEnabled() && IsInteractable()) FromPointer(e.position);
}

// The check is repeated for each event, so a slider blocked during a drag stops following the
// pointer.
void Slider::OnDrag(PointerEventData& e) {
  if (isActiveAndEnabled() && IsInteractable()) FromPointer(e.position);
}

// ---------------------------------------------------------------- InputField

void InputField::Awake() {
  Selectable::Awake();
  UpdateLabel();
}

void InputField::SetText(std::string t, bool sendCallback) {
  // The limit counts code points, but resize needs bytes, so the loop finds the byte offset after
  // the last one allowed. With a limit of 3, "héllo" is cut at byte 4, after "hél", because é
  // takes two bytes.
  if (characterLimit > 0 && CodepointCount(t) > size_t(characterLimit)) {
    size_t i = 0;
    for (int n = 0; n < characterLimit && i < t.size(); ++n) NextCodepoint(t, i);
    t.resize(i);
  }
  // Compared after the cut, so input that is trimmed back to the current text does not notify.
  if (t == text) return;
  text = std::move(t);
  UpdateLabel();
  if (sendCallback) onValueChanged.Invoke(text);
}

void InputField::UpdateLabel() {
  if (Text* l = textComponent.Get()) l->SetText(text);
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty());
}

void InputField::ActivateInputField() {
  if (!IsInteractable()) return;
  m_focused = true;
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
  if (!m_focused) return;
  // Cleared before the callback, so a listener that calls this again returns at once and onEndEdit
  // fires once per edit.
  m_focused = false;
  onEndEdit.Invoke(text);
}

void InputField::OnPointerClick(PointerEventData&) {
  if (isActiveAndEnabled()) ActivateInputField();
}

// Applies the frame's typed input to a copy and stores it with one SetText, so onValueChanged
// fires at most once per frame here. With text "ab" and input "c", backspace, backspace, "d",
// return, the copy goes "abc", "ab", "a", "ad"; listeners get "ad" once, then onEndEdit gets "ad".
void InputField::Update() {
  if (!m_focused) return;
  const std::string& typed = Input::inputString();
  if (typed.empty()) return;
  std::string t = text;
  bool end = false;
  for (size_t i = 0; i < typed.size();) {
    size_t s = i;
    uint32_t cp = NextCodepoint(typed, i);
    if (cp == '\b') {
      while (!t.empty()) {  // drop one whole code point
        unsigned char c = static_cast<unsigned char>(t.back());
        t.pop_back();
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence; the first byte of any other form
        // is its start, and removing it completes the deletion.
        if ((c & 0xC0) != 0x80) break;
      }
    } else if (cp == '\n' || cp == '\r') {
      end = true;
      // Drops the other control characters, such as tab. The limit is tested against the edited
      // copy, so a backspace earlier in the same input makes room.
      break;
    } else if (cp >= 0x20 && (characterLimit <= 0 || CodepointCount(t) < size_t(characterLimit))) {
      t.append(typed, s, i - s);
    }
  }
  // Stored before editing ends, so that onEndEdit receives the final text.
  SetText(t);
  if (end) DeactivateInputField();
}

// ---------------------------------------------------------------- Dropdown

void Dropdown::Awake() {
  Selectable::Awake();
  // With no options the upper bound would be -1, which std::clamp does not allow. The loaded value
  // is then kept, and AddOptions can show it later.
  if (!options.empty()) value = std::clamp(value, 0, int(options.size()) - 1);
  RefreshShownValue();
}

void Dropdown::OnDestroy() { m_list.Reset(); }

void Dropdown::SetValue(int v, bool sendCallback) {
  v = options.empty() ? 0 : std::clamp(v, 0, int(options.size()) - 1);
  if (v == value) {
    RefreshShownValue();
    return;
  }
  value = v;
  RefreshShownValue();
  if (sendCallback) onValueChanged.Invoke(value);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (auto& t : texts) options.push_back({t, nullptr});
  RefreshShownValue();
}

// Resets the value to 0 without firing onValueChanged.
void Dropdown::ClearOptions() {
  options.clear();
  value = 0;
  RefreshShownValue();
}

// An index outside the options shows an empty caption and hides the image. The image is also
// hidden for an option without a sprite.
void Dropdown::RefreshShownValue() {
  bool ok = value >= 0 && value < int(options.size());
  if (Text* t = captionText.Get()) t->SetText(ok ? options[value].text : std::string());
  if (Image* i = captionImage.Get()) {
    i->SetSprite(ok ? options[value].image : nullptr);
    i->SetEnabled(ok && options[value].image);
  }
}

// Clones the list template under the dropdown, then clones its first Toggle once per option beside
// the original. Does nothing while a list is already open. A template without a Toggle is shown as
// it is, with no rows.
void Dropdown::Show() {
  if (m_list || !itemTemplate || !isActiveAndEnabled() || !IsInteractable()) return;
  GameObject* list = Instantiate(itemTemplate->gameObject(), &transform());
  if (!list) return;
  list->name = "Dropdown List";
  list->SetActive(true);
  m_list = list;
  Toggle* item = list->GetComponentInChildren<Toggle>(true);
  if (!item) return;
  GameObject* itemGo = item->gameObject();
  Transform* holder = itemGo->transform().parent();
  for (int i = 0; i < int(options.size()); ++i) {
    GameObject* row = Instantiate(itemGo, holder);
    row->name = "Item " + std::to_string(i) + ": " + options[i].text;
    row->SetActive(true);
    if (Text* label = row->GetComponentInChildren<Text>(true)) label->SetText(options[i].text);
    Toggle* t = row->GetComponent<Toggle>();
    // Taken out of its group first, because a group could refuse to switch the row off or switch
    // other rows off.
    t->SetGroup(nullptr);
    t->SetIsOnWithoutNotify(i == value);
    // The listener holds a Ref and checks it, rather than keeping a raw pointer to a dropdown that
    // might be gone.
    Ref<Dropdown> self(this);
    // The new state is ignored: clicking the current choice switches its row off, yet still picks
    // option i and closes the list. SetValue then sees no change and fires nothing.
    t->onValueChanged.AddListener([self, i](bool) {
      if (Dropdown* d = self.Get()) {
        d->SetValue(i);
        d->Hide();
      }
    });
  }
  // The original row served only as the pattern, so it is hidden once the copies exist.
  itemGo->SetActive(false);
}

// Dropping the reference at once makes isShowing() false, so Show can open a new list.
void Dropdown::Hide() {
  if (GameObject* l = m_list.Get()) Destroy(l);
  m_list.Reset();
}

void Dropdown::OnPointerClick(PointerEventData&) {
  // Show makes these checks itself but Hide does not, so this is what keeps a click on a blocked
  // dropdown from closing its list.
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  if (m_list)
    Hide();
  else
    Show();
}

}  // namespace engine
