#include "app/dev/showcase_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/base/prefs.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/scene/screen.h"

namespace qm {

namespace {
// The canvas keeps 1080 units across its short side in both orientations.
constexpr Vec2 kPortraitReference{1080, 1920};
constexpr Vec2 kLandscapeReference{1920, 1080};
// A card's content is made for this size (canvas units) and its card leaves this margin.
constexpr Vec2 kBodySize{952, 950};
constexpr float kCardMargin = 24;
constexpr float kBodyMargin = 64;
}  // namespace

void ShowcaseController::Describe(ComponentType<ShowcaseController>& type) {
    type.Order(Order::Layout);
    type.Field("scaler", &ShowcaseController::scaler);
    type.Field("columnA", &ShowcaseController::columnA);
    type.Field("columnB", &ShowcaseController::columnB);
    type.Field("bodyA", &ShowcaseController::bodyA);
    type.Field("bodyB", &ShowcaseController::bodyB);
    type.Field("clickLabel", &ShowcaseController::clickLabel);
    type.Field("taskLabel", &ShowcaseController::taskLabel);
    type.Field("orientationLabel", &ShowcaseController::orientationLabel);
    type.Field("slider", &ShowcaseController::slider);
    type.Field("sliderLabel", &ShowcaseController::sliderLabel);
    type.Field("nameField", &ShowcaseController::nameField);
    type.Field("greetingLabel", &ShowcaseController::greetingLabel);
    type.Field("listItem", &ShowcaseController::listItem);
    type.Field("listCount", &ShowcaseController::listCount, 1, kMaxListCount);
    type.Field("taskSeconds", &ShowcaseController::taskSeconds);
    type.Operation("Click", &ShowcaseController::Click);
    type.Operation("ResetClicks", &ShowcaseController::ResetClicks);
    type.Operation("Greet", &ShowcaseController::Greet);
}

void ShowcaseController::Awake() {
    // The scroll view holds one item in the scene; the rest are clones placed below it.
    if (!listItem) return;
    Node* first = listItem.Get();
    float step = first->rect.sizeDelta.y + 12;  // item height plus the gap, canvas units
    if (auto* label = first->GetInChildren<qm::Text>(true)) label->text = "Item 1";
    for (int i = 1; i < listCount; ++i) {
        Node* item = first->Clone("Item" + std::to_string(i + 1));
        item->rect.anchoredPosition.y = first->rect.anchoredPosition.y - step * i;
        if (auto* label = item->GetInChildren<qm::Text>(true))
            label->text = "Item " + std::to_string(i + 1);
    }
    if (Node* content = first->Parent()) content->rect.sizeDelta.y = step * listCount + 12;
}

void ShowcaseController::Start() {
    clicks = Prefs::GetInt(kClicksKey, 0);
    if (clicks != 0) ShowClicks();
    StartTask(ShowAfterWait());
}

Task ShowcaseController::ShowAfterWait() {
    co_await WaitSeconds(taskSeconds);
    if (taskLabel)
        taskLabel->text = "Task done after " + std::to_string(std::lround(taskSeconds)) + " s";
}

void ShowcaseController::Update() {
    if (slider && sliderLabel) {
        std::string text = "Volume " + std::to_string(std::lround(slider->Value() * 100)) + "%";
        if (sliderLabel->text != text) sliderLabel->text = text;
    }
}

void ShowcaseController::Layout() {
    int width = Screen::Width(), height = Screen::Height();
    if (width == laidOutWidth_ && height == laidOutHeight_) return;
    laidOutWidth_ = width;
    laidOutHeight_ = height;
    bool landscape = width > height;
    if (scaler) {
        scaler->referenceResolution = landscape ? kLandscapeReference : kPortraitReference;
        scaler->matchWidthOrHeight = landscape ? 1.0f : 0.0f;  // the short side is 1080
    }
    // Portrait: A fills the upper half, B the lower. Landscape: A the left half, B the right.
    auto place = [](Node* column, Vec2 min, Vec2 max) {
        if (!column) return;
        column->rect.SetAnchors(min, max);
        column->rect.anchoredPosition = {0, 0};
        column->rect.sizeDelta = {0, 0};
    };
    place(columnA.Get(), landscape ? Vec2{0, 0} : Vec2{0, 0.5f},
          landscape ? Vec2{0.5f, 1} : Vec2{1, 1});
    place(columnB.Get(), landscape ? Vec2{0.5f, 0} : Vec2{0, 0},
          landscape ? Vec2{1, 1} : Vec2{1, 0.5f});

    // A screen shaped unlike a phone (a tablet, a square window) leaves a card smaller than
    // its content: shrink the content to fit rather than spill over the card's edge.
    float pixelsPerUnit = scaler ? scaler->ScaleFor(Vec2(width, height)) : 1;
    Vec2 canvas{width / pixelsPerUnit, height / pixelsPerUnit};
    Vec2 column = landscape ? Vec2{canvas.x / 2, canvas.y} : Vec2{canvas.x, canvas.y / 2};
    Vec2 card{column.x - 2 * kCardMargin, column.y - 2 * kCardMargin};
    FitBody(bodyA.Get(), card);
    FitBody(bodyB.Get(), card);

    if (orientationLabel)
        orientationLabel->text = std::string(landscape ? "Landscape " : "Portrait ") +
                                 std::to_string(width) + " × " + std::to_string(height);
}

void ShowcaseController::FitBody(Node* body, Vec2 cardSize) {
    if (!body) return;
    float fit = std::min(
        {1.0f, (cardSize.x - kBodyMargin) / kBodySize.x, (cardSize.y - kBodyMargin) / kBodySize.y});
    fit = std::max(fit, 0.1f);
    body->rect.localScale = {fit, fit, 1};
}

// The count is kept in the preferences, so the showcase also shows the store at work: it
// survives a restart (and, in the browser build, a reload of the page).
void ShowcaseController::ShowClicks() {
    if (clickLabel)
        clickLabel->text = clicks == 0 ? "Not clicked yet" : "Clicked " + std::to_string(clicks);
}

void ShowcaseController::Click() {
    ++clicks;
    Prefs::SetInt(kClicksKey, clicks);
    ShowClicks();
}

void ShowcaseController::ResetClicks() {
    clicks = 0;
    Prefs::DeleteKey(kClicksKey);
    ShowClicks();
}

void ShowcaseController::Greet() {
    if (!nameField || !greetingLabel) return;
    const std::string& name = nameField->Text();
    greetingLabel->text = name.empty() ? "Hello, whoever you are!" : "Hello, " + name + "!";
}

}  // namespace qm
