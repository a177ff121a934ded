/*
 * Turns a sprite and its node's rectangle into draw calls: a solid rectangle without a sprite, one
 * quad for a simple image, separate parts for a sliced one. DrawnRect does the fitting for both
 * Draw and ScreenToPicture, so a tap maps onto the picture as it is shown. A sliced image whose
 * sprite has no border takes the simple path and honours preserveAspect there; with a border it
 * fills the whole rectangle.
 */
#include "platform/ui/image.h"

#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/ui/ui_fields.h"

namespace qm {

// Sprites are authored at this many pixels per canvas unit.
constexpr float kReferencePixelsPerUnit = 100;

void Image::Describe(ComponentType<Image>& type) {
    type.Inherit<Graphic>();
    type.Field("sprite", &Image::sprite);
    // "type" names the component in a scene, so the drawing type is "imageType" there.
    type.Field("imageType", &Image::type, {{"Simple", Type::Simple}, {"Sliced", Type::Sliced}});
    type.Field("preserveAspect", &Image::preserveAspect);
    type.Field("fillCenter", &Image::fillCenter);
    type.Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

qm::Rect Image::DrawnRect(qm::Rect rect, Vec2 pivot) const {
    if (!preserveAspect || !sprite) return rect;
    const qm::Rect& s = sprite->TextureRect();
    // An empty sprite or rectangle has no usable ratio, and the divisions below would divide by
    // zero.
    if (s.width <= 0 || s.height <= 0 || rect.width <= 0 || rect.height <= 0) return rect;
    float spriteRatio = s.width / s.height, rectRatio = rect.width / rect.height;
    qm::Rect out = rect;
    // The wider shape is limited by width, the other by height. A 200×100 sprite in a 100×100
    // rectangle has ratio 2 against 1, so the height becomes 50, and a pivot of 0.5 moves it up by
    // 25.
    if (spriteRatio > rectRatio) {
        out.height = rect.width / spriteRatio;
        out.y += (rect.height - out.height) * pivot.y;
    } else {
        out.width = rect.height * spriteRatio;
        out.x += (rect.width - out.width) * pivot.x;
    }
    return out;
}

std::optional<qm::Rect> Image::ScreenToPicture(const qm::Rect& screen) {
    if (!sprite) return std::nullopt;
    const qm::Rect& source = sprite->TextureRect();
    qm::Rect shown = DrawnRect(Owner()->WorldRect(), Rect().pivot);
    // The target starts at (0, 0), not at the sprite's place in its texture, so the answer is
    // relative to the picture itself.
    return MapRect(screen, shown, {0, 0, source.width, source.height});
}

void Image::Draw(DrawList& list, const DrawArgs& args) {
    Color c = DrawColor(args.alpha);
    if (!sprite) {
        list.SolidRect(args.rect, c);
        return;
    }
    const qm::Rect& source = sprite->TextureRect();
    if (type == Type::Sliced && !sprite->GetBorder().IsZero()) {
        float multiplier = pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1;
        // Screen pixels per border pixel: 100 pixels per unit, a multiplier of 2 and a scale of 3
        // give 1.5. The horizontal scale serves both directions.
        float borderScale =
            kReferencePixelsPerUnit / (sprite->PixelsPerUnit() * multiplier) * args.scale.x;
        if (fillCenter) {
            list.Sliced(sprite->GetTexture(), source, sprite->GetBorder(), borderScale, args.rect,
                        c);
        } else {
            // Without the centre: the eight outer parts only.
            auto parts = SliceParts(source, sprite->GetBorder(), borderScale, args.rect);
            Border b = sprite->GetBorder();
            for (const SlicePart& p : parts) {
                // The centre is the part whose source lies within all four borders; an edge or
                // corner part fails at least one of these tests.
                bool centre =
                    p.source.x >= source.x + b.left && p.source.XMax() <= source.XMax() - b.right &&
                    p.source.y >= source.y + b.bottom && p.source.YMax() <= source.YMax() - b.top;
                if (!centre) list.Quad(sprite->GetTexture(), p.source, p.rect, c);
            }
        }
        return;
    }
    list.Quad(sprite->GetTexture(), source, DrawnRect(args.rect, args.pivot), c);
}

void Image::SetNativeSize() {
    if (!sprite) return;
    const qm::Rect& s = sprite->TextureRect();
    float k = kReferencePixelsPerUnit / sprite->PixelsPerUnit();
    RectTransform& r = Rect();
    // The size is the anchor box plus sizeDelta; with separated anchors only the delta moves.
    Node* parent = Owner()->Parent();
    Vec2 parentSize = parent ? parent->RectSize() : Vec2{0, 0};
    // The anchor box's share of the parent is taken off. For a width of 200 in a parent 500 wide
    // with anchors 0 to 0.5, the delta is 200 - 250 = -50.
    r.sizeDelta = {s.width * k - parentSize.x * (r.anchorMax.x - r.anchorMin.x),
                   s.height * k - parentSize.y * (r.anchorMax.y - r.anchorMin.y)};
}

}  // namespace qm
