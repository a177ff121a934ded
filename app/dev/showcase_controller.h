#pragma once
// The engine's showcase (assets/Dev/Scenes/Showcase): a development scene, not part of the
// game, that puts every UI element on screen. Its controller counts button clicks, runs a
// task that waits, greets the name typed into the field, follows the slider, fills the
// scroll view from a template item, and lays the two columns out for portrait (one above
// the other) or landscape (side by side).
#include <string>

#include "platform/scene/canvas.h"
#include "platform/scene/component.h"
#include "platform/scene/task.h"
#include "platform/ui/input_field.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace qm {

class ShowcaseController final : public Component {
public:
    static void Describe(ComponentType<ShowcaseController>& type);
    void Awake() override;
    void Start() override;
    void Update() override;
    void Layout() override;

    // Bound to buttons by name in the scene.
    void Click();
    void ResetClicks();
    void Greet();

    WeakRef<CanvasScaler> scaler;
    WeakRef<Node> columnA, columnB;  // portrait: A above B; landscape: A left of B
    WeakRef<Node> bodyA, bodyB;      // the cards' contents, scaled down when a card is small
    WeakRef<qm::Text> clickLabel;
    WeakRef<qm::Text> taskLabel;
    WeakRef<qm::Text> orientationLabel;
    WeakRef<Slider> slider;
    WeakRef<qm::Text> sliderLabel;
    WeakRef<InputField> nameField;
    WeakRef<qm::Text> greetingLabel;
    WeakRef<Node> listItem;  // the scroll view's first item; Awake clones it
    // Items in the list, the first one included; a scene may ask for at most kMaxListCount.
    static constexpr int kMaxListCount = 1000;
    int listCount = 30;
    float taskSeconds = 2;

    int clicks = 0;

    // The preference that keeps the click count.
    static constexpr const char* kClicksKey = "Showcase.Clicks";

private:
    void ShowClicks();
    Task ShowAfterWait();
    void FitBody(Node* body, Vec2 cardSize);
    int laidOutWidth_ = 0, laidOutHeight_ = 0;
};

}  // namespace qm
