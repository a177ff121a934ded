/*
 * Draws a string as positioned lines and keeps that layout from one draw to the next. Each draw
 * turns the canvas-unit sizes into pixels and gathers what the layout depends on into a key; best
 * fit and LayoutText run again just when the key or the string differs from the stored one. Colour
 * and caret are applied outside the key, so a fade or a caret switched on costs no new layout.
 */
#include "platform/ui/text.h"

#include <cmath>

#include "platform/scene/registry.h"
#include "platform/ui/ui_fields.h"

namespace qm {

void Text::Describe(ComponentType<Text>& type) {
    type.Inherit<Graphic>();
    type.Field("text", &Text::text);
    type.Field("font", &Text::font);
    type.Field("fontSize", &Text::fontSize, 0, kMaxFontSize);
    type.Field("alignment", &Text::alignment,
               {{"UpperLeft", TextAnchor::UpperLeft},
                {"UpperCenter", TextAnchor::UpperCenter},
                {"UpperRight", TextAnchor::UpperRight},
                {"MiddleLeft", TextAnchor::MiddleLeft},
                {"MiddleCenter", TextAnchor::MiddleCenter},
                {"MiddleRight", TextAnchor::MiddleRight},
                {"LowerLeft", TextAnchor::LowerLeft},
                {"LowerCenter", TextAnchor::LowerCenter},
                {"LowerRight", TextAnchor::LowerRight}});
    type.Field("horizontalOverflow", &Text::horizontalOverflow,
               {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}});
    type.Field(
        "verticalOverflow", &Text::verticalOverflow,
        {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});
    type.Field("lineSpacing", &Text::lineSpacing);
    type.Field("resizeTextForBestFit", &Text::resizeTextForBestFit);
    type.Field("resizeTextMinSize", &Text::resizeTextMinSize, 0, kMaxFontSize);
    type.Field("resizeTextMaxSize", &Text::resizeTextMaxSize, 0, kMaxFontSize);
}

// A setting that affects the layout must be compared here as well as stored in the key, or
// changing it would leave the old lines on screen. Fonts are compared by address.
bool Text::Key::SameSettings(const Key& o) const {
    return font == o.font && settings.pixelSize == o.settings.pixelSize &&
           settings.lineSpacing == o.settings.lineSpacing &&
           settings.alignment == o.settings.alignment &&
           settings.horizontalOverflow == o.settings.horizontalOverflow &&
           settings.verticalOverflow == o.settings.verticalOverflow && rect == o.rect &&
           bestFit == o.bestFit && minSize == o.minSize && maxSize == o.maxSize;
}

void Text::Awake() {
    if (!font) font = Resources::DefaultFont();
}

void Text::Draw(DrawList& list, const DrawArgs& args) {
    // The font is a public field and may have been cleared since Awake, and the layout below
    // dereferences it.
    if (!font) font = Resources::DefaultFont();
    // A scale of zero or less counts as 1. Size 14 at scale 1.5 becomes 21 pixels, and size 0
    // becomes 1.
    float scale = args.scale.y > 0 ? args.scale.y : 1;
    auto toPixels = [&](int units) {
        return std::max(1, static_cast<int>(std::lround(static_cast<float>(units) * scale)));
    };
    // The text is compared where it is and copied only when the label is laid out again.
    Key key{{},
            font.get(),
            {toPixels(fontSize), lineSpacing, alignment, horizontalOverflow, verticalOverflow},
            args.rect,
            resizeTextForBestFit,
            toPixels(resizeTextMinSize),
            toPixels(resizeTextMaxSize)};
    if (!laidOut_ || text != key_.text || !key.SameSettings(key_)) {
        // Best fit changes this copy only. If the key held the fitted size, the next draw's key
        // would differ and the label would be laid out every frame.
        TextSettings settings = key.settings;
        if (resizeTextForBestFit)
            settings.pixelSize =
                BestFitPixelSize(*font, text, settings, args.rect, key.minSize, key.maxSize);
        lines_ = LayoutText(*font, text, settings, args.rect);
        drawnSize_ = settings.pixelSize;
        key.text = text;
        key_ = std::move(key);
        laidOut_ = true;
    }
    Color c = DrawColor(args.alpha);
    for (const TextLine& line : lines_)
        list.Text(font, drawnSize_, line.text, line.box, c);
    if (showCaret) {
        // After the last character, one canvas unit wide (at least a pixel), a line tall.
        float w = std::max(1.0f, std::round(scale * 2));
        qm::Rect caret = lines_.empty() ? qm::Rect{args.rect.x, args.rect.y, w, args.rect.height}
                                        : lines_.back().box;
        // A last line at x 10 that measures 50 puts the caret at 60. After truncation this is the
        // last line kept, not the last of the text.
        if (!lines_.empty()) caret = {caret.x + lines_.back().width, caret.y, w, caret.height};
        list.SolidRect(caret, c);
    }
}

}  // namespace qm
