#pragma once
// Sizes its node's rectangle to an aspect ratio (width ÷ height) during the layout pass:
//   WidthControlsHeight  the height follows the width;
//   HeightControlsWidth  the width follows the height;
//   FitInParent          as large as fits inside the parent, the rest of the parent left empty;
//   EnvelopeParent       as small as covers the whole parent, overflowing it on one axis.
// The last two stretch the anchors over the parent and place the rectangle by its pivot.
#include "platform/scene/component.h"

namespace qm {

class AspectRatioFitter final : public Component {
public:
    enum class AspectMode {
        None,
        WidthControlsHeight,
        HeightControlsWidth,
        FitInParent,
        EnvelopeParent
    };
    static void Describe(ComponentType<AspectRatioFitter>& type);
    void Layout() override;

    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;
};

}  // namespace qm
