/*
 * Turns visible UI elements into draw items. Awake makes sure the object has a RectTransform;
 * Populate later receives an item by value with its placement already filled in, adds the
 * element's own fields and moves it onto the draw list. Images work out texture coordinates there,
 * and text is laid out again on each call and its lines placed inside the item's rectangle.
 * Changes made through the setters bump the shared UiGeneration counter, while a plain write to a
 * public field does not.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/ui/TextLayout.h"

namespace engine {

HS_REGISTER_COMPONENT(Graphic, b.Field("color", &Graphic::color)
                                   .Field("raycastTarget", &Graphic::raycastTarget)
                                   .Field("material", &Graphic::material));
HS_REGISTER_COMPONENT(Image, b.Base<Graphic>()
                                 .Field("sprite", &Image::sprite)
                                 .Field("type", &Image::type)
                                 .Field("fillMethod", &Image::fillMethod)
                                 .Field("fillAmount", &Image::fillAmount)
                                 .Field("fillOrigin", &Image::fillOrigin)
                                 .Field("fillClockwise", &Image::fillClockwise)
                                 .Field("preserveAspect", &Image::preserveAspect)
                                 .Method("SetNativeSize", &Image::SetNativeSize));
HS_REGISTER_COMPONENT(RawImage, b.Base<Graphic>().Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect));
HS_REGISTER_COMPONENT(Text, b.Base<Graphic>()
                                .Field("text", &Text::text)
                                .Field("font", &Text::font)
                                .Field("fontSize", &Text::fontSize)
                                .Field("alignment", &Text::alignment)
                                .Field("horizontalOverflow", &Text::horizontalOverflow)
                                .Field("verticalOverflow", &Text::verticalOverflow)
                                .Field("lineSpacing", &Text::lineSpacing));
HS_REGISTER_COMPONENT(CanvasGroup, b.Field("alpha", &CanvasGroup::alpha)
                                       .Field("interactable", &CanvasGroup::interactable)
                                       .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts));
// There is nothing to register beyond the type itself, so a no-op expression fills the macro's
// second argument.
HS_REGISTER_COMPONENT(RectMask2D, (void)0);
HS_REGISTER_COMPONENT(Mask, b.Base<RectMask2D>().Field("showMaskGraphic", &Mask::showMaskGraphic));

void Graphic::Awake() {
  RectTransform* rt = gameObject()->GetComponent<RectTransform>();
  if (!rt) rt = gameObject()->AddComponent<RectTransform>();
  m_rect = rt;
  UiGeneration::Touch();
}

// Looks the rectangle up again when the cached reference is empty, so it also works before Awake
// has run. The result can still be null.
RectTransform* Graphic::rectTransform() {
  if (!m_rect && gameObject()) m_rect = gameObject()->GetComponent<RectTransform>();
  return m_rect.Get();
}

void Graphic::Populate(DrawItem item, DrawList& out) const {
  item.kind = DrawItem::Quad;
  item.material = material;
  out.push_back(std::move(item));
}

// ---------------------------------------------------------------- Image

void Image::SetFillAmount(float v) {
  // The clamp applies to this setter only; a direct write to fillAmount can hold any value, which
  // is why Populate clamps again.
  fillAmount = std::clamp(v, 0.0f, 1.0f);
  UiGeneration::Touch();
}

void Image::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!sprite || !rt) return;
  // A sprite at 100 pixels per unit keeps its pixel size, and other densities scale it: 64 pixels
  // wide at 50 per unit gives 64 * 100 / 50 = 128. A zero or negative density counts as 100, which
  // avoids the division by zero.
  float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 100.0f;
  glm::vec2 s{sprite->rect.width * 100.0f / ppu, sprite->rect.height * 100.0f / ppu};
  // With both anchors at one point the parent's size drops out of size(), so the size delta set
  // next is the full size. SetSizeDelta then re-applies the layout and bumps the generation.
  rt->anchorMax = rt->anchorMin;
  rt->SetSizeDelta(s);
}

void Image::Populate(DrawItem item, DrawList& out) const {
  item.kind = DrawItem::Quad;
  item.material = material;
  item.imageType = type;
  item.fillMethod = fillMethod;
  item.fillAmount = std::clamp(fillAmount, 0.0f, 1.0f);
  item.fillOrigin = fillOrigin;
  item.fillClockwise = fillClockwise;
  if (sprite) {
    item.texture = sprite->texture;
    item.border = sprite->border;
    // A texture without dimensions leaves the uv as it arrived instead of dividing by zero.
    if (sprite->texture && sprite->texture->width > 0 && sprite->texture->height > 0) {
      float W = float(sprite->texture->width), H = float(sprite->texture->height);
      const Rect& r = sprite->rect;
      // The sprite rect counts y down from the top of the texture while v runs upwards, hence the
      // flip. In a 200 x 100 texture, the rect x 50, y 10, 100 x 40 becomes u 0.25 to 0.75 and v
      // 0.5 to 0.9.
      item.uv = {r.x / W, 1.0f - (r.y + r.height) / H, (r.x + r.width) / W, 1.0f - r.y / H};
    }
  }
  if (type == ImageType::Filled && item.fillAmount <= 0) return;  // nothing visible
  out.push_back(std::move(item));
}

// ---------------------------------------------------------------- RawImage

void RawImage::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!texture || !rt) return;
  rt->anchorMax = rt->anchorMin;
  // Sizes to the part of the texture that is shown: a 256 pixel wide texture with uvRect.z of 0.5
  // gives a width of 128.
  rt->SetSizeDelta({texture->width * uvRect.z, texture->height * uvRect.w});
}

void RawImage::Populate(DrawItem item, DrawList& out) const {
  item.kind = DrawItem::Quad;
  item.material = material;
  item.texture = texture;
  // Converts origin plus size into the min and max corners that the item carries.
  item.uv = {uvRect.x, uvRect.y, uvRect.x + uvRect.z, uvRect.y + uvRect.w};
  out.push_back(std::move(item));
}

// ---------------------------------------------------------------- Text

float Text::preferredWidth() const { return LayoutText(text, font, fontSize, false, 0, lineSpacing).width; }

// The height depends on the current width when wrapping, so set the width before asking. Without a
// rectangle the wrap width is 0.
float Text::preferredHeight() const {
  const RectTransform* rt = rectTransform();
  float w = rt ? rt->size().x : 0;
  return LayoutText(text, font, fontSize, horizontalOverflow == Overflow::Wrap, w, lineSpacing).height;
}

void Text::Populate(DrawItem item, DrawList& out) const {
  if (text.empty()) return;
  const Rect& r = item.localRect;
  TextLayoutResult lay = LayoutText(text, font, fontSize, horizontalOverflow == Overflow::Wrap, r.width, lineSpacing);
  if (verticalOverflow == VerticalOverflow::Truncate) {
    // Only whole lines are kept: a height of 50 with 20 per line fits 2. The small tolerance stops
    // a rectangle of exactly three lines from losing one to rounding.
    size_t fit = lay.lineHeight > 0 ? size_t((r.height + 1e-3f) / lay.lineHeight) : lay.lines.size();
    if (lay.lines.size() > fit) lay.lines.resize(fit);
    // The vertical alignment below needs the height of the lines that remain, not of the full
    // text.
    lay.height = lay.lineHeight * float(lay.lines.size());
  }
  int a = static_cast<int>(alignment);
  // The anchor values run row by row, three to a row, so value 5 is column 2 (right) in row 1
  // (middle). Reordering the enum would break this.
  int col = a % 3, row = a / 3;
  float top = r.y + r.height;
  // Distance from the top edge down to the first line. Two lines of 20 centred in a height of 50
  // start 5 below the top; text taller than the rectangle gives a negative offset and sticks out
  // equally at both ends.
  float vOff = row == 0 ? 0 : row == 1 ? (r.height - lay.height) * 0.5f : r.height - lay.height;
  for (size_t i = 0; i < lay.lines.size(); ++i) {
    TextLine& l = lay.lines[i];
    float hOff = col == 0 ? 0 : col == 1 ? (r.width - l.width) * 0.5f : r.width - l.width;
    // y points up, so each further line sits one line height lower.
    l.origin = {r.x + hOff, top - vOff - lay.lineHeight * float(i)};
  }
  item.kind = DrawItem::Text;
  item.font = font;
  item.fontSize = fontSize;
  item.lineHeight = lay.lineHeight;
  item.alignment = alignment;
  item.lines = std::move(lay.lines);
  out.push_back(std::move(item));
}

}  // namespace engine
