#pragma once
// Visible UI elements: the Graphic base (colour, raycast target, material), Image, RawImage and
// Text.  Each sits on an object with a RectTransform (added when missing).
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>

#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/Component.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Graphic : public Component {
 public:
  glm::vec4 color{1, 1, 1, 1};
  bool raycastTarget = true;
  // The material the renderer draws with (null: the default UI material).  Shared with every
  // element using the same asset; code that animates parameters takes its own copy.
  std::shared_ptr<Material> material;

  void Awake() override;
  void OnEnable() override { UiGeneration::Touch(); }
  void OnDisable() override { UiGeneration::Touch(); }
  bool WantsFrameCalls() const override { return false; }

  RectTransform* rectTransform();
  const RectTransform* rectTransform() const { return const_cast<Graphic*>(this)->rectTransform(); }
  void SetColor(glm::vec4 c) {
    color = c;
    UiGeneration::Touch();
  }
  // Multiplies `color` when drawn: the state tint of a control (disabled, pressed).
  glm::vec4 tint{1, 1, 1, 1};
  void SetTint(glm::vec4 t) {
    tint = t;
    UiGeneration::Touch();
  }

  // Whether a hit at this screen point counts (shaped hit areas override it).
  virtual bool IsRaycastLocationValid(glm::vec2 /*screenPoint*/) const { return true; }
  // Appends what this element draws; `item` arrives with matrix, rect, corners, colour and clip set.
  virtual void Populate(DrawItem item, DrawList& out) const;

 private:
  Ref<RectTransform> m_rect;
};

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  float fillAmount = 1;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  void SetSprite(std::shared_ptr<Sprite> s) {
    sprite = std::move(s);
    UiGeneration::Touch();
  }
  void SetFillAmount(float v);  // clamped to 0..1
  // Sizes the rectangle to the sprite's pixel size (nothing without a sprite).
  void SetNativeSize();
  void Populate(DrawItem item, DrawList& out) const override;
};

class RawImage : public Graphic {
 public:
  std::shared_ptr<Texture> texture;
  glm::vec4 uvRect{0, 0, 1, 1};  // x, y, width, height in texture space
  void SetNativeSize();
  void Populate(DrawItem item, DrawList& out) const override;
};

class Text : public Graphic {
 public:
  enum class Overflow { Wrap = 0, Overflow = 1 };
  enum class VerticalOverflow { Truncate = 0, Overflow = 1 };

  std::string text;  // UTF-8
  std::string font;  // font name; empty: the default (CJK-capable) font
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  Overflow horizontalOverflow = Overflow::Wrap;
  VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
  float lineSpacing = 1;

  Text() { raycastTarget = true; }
  void SetText(std::string t) {
    text = std::move(t);
    UiGeneration::Touch();
  }
  // Size the text wants: unwrapped width, and height when wrapped to the current width.
  float preferredWidth() const;
  float preferredHeight() const;
  void Populate(DrawItem item, DrawList& out) const override;
};

// Multiplies the alpha of everything below it; can make its subtree non-interactable or let
// pointer hits pass through.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool WantsFrameCalls() const override { return false; }
  void SetAlpha(float a) {
    alpha = a;
    UiGeneration::Touch();
  }
};

// Clips its subtree (drawing and pointer hits) to its own rectangle.
class RectMask2D : public Component {
 public:
  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override { UiGeneration::Touch(); }
  void OnDisable() override { UiGeneration::Touch(); }
};

// The same clipping, as templates name it on scroll viewports; `showMaskGraphic` false hides
// the mask's own image.
class Mask : public RectMask2D {
 public:
  bool showMaskGraphic = true;
};

}  // namespace engine
