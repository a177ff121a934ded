#include "platform/ui/ui.h"

#include "platform/base/engine.h"
#include "platform/input/input.h"
#include "platform/scene/canvas.h"
#include "platform/scene/draw_order.h"
#include "platform/scene/frame.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/ui/event_system.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ratio_fitter.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace qm::Ui {

void RegisterComponents() {
    Registry::Register<Image>();
    Registry::Register<Text>();
    Registry::Register<Button>();
    Registry::Register<CanvasGroup>();
    Registry::Register<RectMask2D>();
    Registry::Register<ScrollRect>();
    Registry::Register<Slider>();
    Registry::Register<InputField>();
    Registry::Register<AspectRatioFitter>();
}

void DispatchInput() { EventSystem::Dispatch(); }

namespace {
// The draw lists of this frame and the one before, to notice changes rects do not show.
struct DrawLists {
    DrawList previous, current;
};
DrawList& Previous() { return Engine::Current().Get<DrawLists>().previous; }
DrawList& Current() { return Engine::Current().Get<DrawLists>().current; }
}  // namespace

void RunFrame(float deltaSeconds) {
    DispatchInput();
    Frame::Run(deltaSeconds);
    Input::EndFrame();
    BuildDrawList(Current());
    if (!(Current() == Previous())) Frame::RequestRedraw();
    std::swap(Previous(), Current());  // keeps both lists' storage for the next frames
}

namespace {

class DrawVisitor final : public NodeVisitor {
public:
    explicit DrawVisitor(DrawList& list) : list_(list) {}

    bool Enter(Node& node) override {
        // A switched-off canvas hides its whole tree (the nodes stay active).
        if (const auto* c = node.Get<Canvas>(); c && !c->Enabled()) return false;
        GroupState state = stack_.empty() ? GroupState{} : stack_.back().group;
        if (const auto* group = node.Get<CanvasGroup>(); group && group->Enabled())
            state = Combine(state, *group);
        // Nothing below a fully transparent group shows.
        if (state.alpha <= 0) return false;
        const RectTransform& r = node.rect;
        Graphic::DrawArgs args{r.worldRect, r.worldScale, r.pivot, state.alpha};
        for (const auto& c : node.Components())
            if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->IsActiveAndEnabled())
                g->Draw(list_, args);
        bool clips = false;
        if (const auto* mask = node.Get<RectMask2D>(); mask && mask->Enabled()) {
            list_.PushClip(r.worldRect);
            clips = true;
        }
        stack_.push_back({state, clips});
        return true;
    }

    void Leave(Node&) override {
        if (stack_.back().clips) list_.PopClip();
        stack_.pop_back();
    }

private:
    struct Level {
        GroupState group;
        bool clips;
    };
    DrawList& list_;
    std::vector<Level> stack_;
};

}  // namespace

void BuildDrawList(DrawList& list) {
    list.Clear();
    DrawVisitor visitor(list);
    VisitDrawOrder(visitor);
}

void Render(RenderBackend& backend, Color clear) {
    BuildDrawList(Current());
    backend.Draw(Current(), clear);
    Frame::MarkDrawn();
}

}  // namespace qm::Ui
