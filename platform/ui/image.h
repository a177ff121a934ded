#pragma once
// An image: a sprite (or, without one, a plain rectangle) in the node's rectangle, tinted by
// its colour. Simple images stretch the sprite over the rectangle (or fit it, keeping its
// shape, with preserveAspect); sliced images keep the sprite's borders at their size and
// stretch the edges and centre. An image that is not enabled draws nothing and takes no taps.
// Scene fields: "sprite" (ui_fields.h), "color", "raycastTarget", "imageType" ("Simple" or
// "Sliced"), "preserveAspect", "fillCenter", "pixelsPerUnitMultiplier".
#include <optional>

#include "platform/resources/sprite.h"
#include "platform/ui/graphic.h"

namespace qm {

class Image final : public Graphic {
public:
    enum class Type { Simple, Sliced };
    static void Describe(ComponentType<Image>& type);
    void Draw(DrawList& list, const DrawArgs& args) override;

    // Sizes the node's rectangle to the sprite's pixels (at 100 pixels per canvas unit).
    void SetNativeSize();
    // The rectangle a simple image is drawn in: `rect`, or with preserveAspect the largest
    // rectangle of the sprite's shape inside it, placed by the pivot.
    qm::Rect DrawnRect(qm::Rect rect, Vec2 pivot) const;
    // A screen rectangle (pixels, lower-left origin: a tap's square) in the pixels of the
    // picture this simple image shows, wherever and however large it is drawn this frame:
    // (0, 0) is the picture's lower-left pixel. No answer without a sprite or while the image
    // has no area on screen; a rectangle off the picture maps outside 0..size.
    std::optional<qm::Rect> ScreenToPicture(const qm::Rect& screen);

    SpritePtr sprite;
    Type type = Type::Simple;
    bool preserveAspect = false;
    bool fillCenter = true;             // sliced: draw the centre part
    float pixelsPerUnitMultiplier = 1;  // sliced: larger values draw thinner borders
};

}  // namespace qm
