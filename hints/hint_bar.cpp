/*
 * Shows the progress of a hint refill as the width of an inner bar, worked out anew each frame
 * from the clock and the date and duration held by HintControl. Nothing is drawn while the control
 * or the bar's CanvasGroup is absent.
 */
#include "hints/hint_bar.h"

#include "hints/hint_control.h"
#include "platform/base/clock.h"
#include "platform/scene/node.h"
#include "platform/ui/graphic.h"

namespace qm {

void HintBar::Describe(ComponentType<HintBar>& type) {
    type.Field("hintBar", &HintBar::hintBar);
    type.Field("hintBarInner", &HintBar::hintBarInner);
    type.Field("hintControl", &HintBar::hintControl);
}

void HintBar::Start() {
    hintBar = Node::Find("HintBar");
    hintBarInner = Node::Find("HintBarInner");
    Node* control = Node::Find("HintControl");
    hintControl = control ? control->Get<HintControl>() : nullptr;
}

void HintBar::Update() { DrawHintBar(); }

void HintBar::DrawHintBar() {
    HintControl* control = hintControl.Get();
    CanvasGroup* group = hintBar ? hintBar->Get<CanvasGroup>() : nullptr;
    if (!control || !group) return;
    // With a refill of 300 seconds and 75 gone this is 0.25, which sets an offset of 50 on a bar
    // 200 wide.
    const float fraction = float((Clock::Now() - control->ppHintDate).TotalSeconds()) /
                           float(control->hintSecondsRefill);
    // Past the full time the bar is hidden through its alpha; at exactly 1 it is still drawn,
    // full.
    if (fraction > 1) {
        group->alpha = 0;
        return;
    }
    group->alpha = 1;
    // Before the refill's start (the clock moved back) the bar stays empty.
    const float shown = fraction < 0 ? 0 : fraction;
    if (hintBarInner) hintBarInner->rect.SetOffsetMax({hintBar->RectSize().x * shown, 0});
}

}  // namespace qm
