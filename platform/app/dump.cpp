#include "platform/app/dump.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/base/geometry.h"
#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ratio_fitter.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace qm {
namespace {

using nlohmann::json;

// Screen pixels to two decimals: enough for any test, and short to read.
double Round(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

std::string Hex(Color c) {
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", ColorByte(c.r), ColorByte(c.g),
                  ColorByte(c.b), ColorByte(c.a));
    return buffer;
}

const char* FitterMode(AspectRatioFitter::AspectMode mode) {
    switch (mode) {
        case AspectRatioFitter::AspectMode::None: return "None";
        case AspectRatioFitter::AspectMode::WidthControlsHeight: return "WidthControlsHeight";
        case AspectRatioFitter::AspectMode::HeightControlsWidth: return "HeightControlsWidth";
        case AspectRatioFitter::AspectMode::FitInParent: return "FitInParent";
        case AspectRatioFitter::AspectMode::EnvelopeParent: return "EnvelopeParent";
    }
    return "?";
}

json DumpComponent(Component& c) {
    json j = {{"type", c.Type().name}, {"enabled", c.Enabled()}};
    if (auto* g = dynamic_cast<Graphic*>(&c)) j["color"] = Hex(g->color);
    if (auto* text = dynamic_cast<Text*>(&c)) {
        j["text"] = text->text;
        j["font"] = text->font ? text->font->Name() : "";
        j["fontSize"] = text->fontSize;
    } else if (auto* image = dynamic_cast<Image*>(&c)) {
        j["sprite"] = image->sprite ? image->sprite->Name() : "";
        j["imageType"] = image->type == Image::Type::Sliced ? "Sliced" : "Simple";
    } else if (auto* group = dynamic_cast<CanvasGroup*>(&c)) {
        j["alpha"] = Round(group->alpha);
        j["interactable"] = group->interactable;
        j["blocksRaycasts"] = group->blocksRaycasts;
    } else if (auto* fitter = dynamic_cast<AspectRatioFitter*>(&c)) {
        j["aspectMode"] = FitterMode(fitter->aspectMode);
        j["aspectRatio"] = Round(fitter->aspectRatio);
    } else if (auto* scaler = dynamic_cast<CanvasScaler*>(&c)) {
        j["referenceResolution"] = {Round(scaler->referenceResolution.x),
                                    Round(scaler->referenceResolution.y)};
        j["matchWidthOrHeight"] = Round(scaler->matchWidthOrHeight);
    } else if (auto* canvas = dynamic_cast<Canvas*>(&c)) {
        j["sortingOrder"] = canvas->sortingOrder;
        j["scaleFactor"] = Round(canvas->ScaleFactor());
    } else if (auto* scroll = dynamic_cast<ScrollRect*>(&c)) {
        Vec2 p = scroll->NormalizedPosition();
        j["normalizedPosition"] = {Round(p.x), Round(p.y)};
    }
    if (auto* selectable = dynamic_cast<Selectable*>(&c)) {
        j["interactable"] = selectable->interactable;
        j["isInteractable"] = selectable->IsInteractable();  // groups above included
    }
    if (auto* slider = dynamic_cast<Slider*>(&c)) j["value"] = Round(slider->Value());
    if (auto* field = dynamic_cast<InputField*>(&c)) {
        j["text"] = field->Text();
        j["focused"] = field->IsFocused();
    }
    return j;
}

void DumpTree(Node& node, const std::string& path, bool kept, json& out) {
    json j = DumpNode(node, path);
    if (kept) j["kept"] = true;
    out.push_back(std::move(j));
    for (const auto& child : node.Children())
        DumpTree(*child, path + "/" + child->Name(), kept, out);
}

}  // namespace

json DumpNode(Node& node, const std::string& path) {
    Rect r = node.WorldRect();
    json components = json::array();
    for (const auto& c : node.Components())
        components.push_back(DumpComponent(*c));
    return {{"path", path},
            {"activeSelf", node.ActiveSelf()},
            {"activeInHierarchy", node.ActiveInHierarchy()},
            {"rect", {Round(r.x), Round(r.y), Round(r.width), Round(r.height)}},
            {"components", std::move(components)}};
}

json DumpScene() {
    json nodes = json::array();
    for (const auto& root : SceneManager::ActiveScene().Roots())
        DumpTree(*root, root->Name(), false, nodes);
    for (const auto& root : SceneManager::KeptScene().Roots())
        DumpTree(*root, root->Name(), true, nodes);
    return {{"scene", SceneManager::ActiveScene().Name()},
            {"screen", {Screen::Width(), Screen::Height()}},
            {"nodes", std::move(nodes)}};
}

}  // namespace qm
