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
#include "platform/ui/panel.h"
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
    Registry::Register<Panel>();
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

const DrawList& FrameDrawList() { return Previous(); }

namespace {

class DrawVisitor final : public NodeVisitor {
public:
    explicit DrawVisitor(DrawList& list)
        : list_(list),
          canvas_(&TypeOf<Canvas>()),
          group_(&TypeOf<CanvasGroup>()),
          mask_(&TypeOf<RectMask2D>()) {}

    bool Enter(Node& node) override {
        GroupState state = stack_.empty() ? GroupState{} : stack_.back().group;
        // One pass over the components: the node's first canvas, group and mask by their type
        // records, what draws by its type's flag, so no component is asked what it is. The
        // graphics are drawn after the pass, once the node's own group is known.
        constexpr int kKept = 4;
        Graphic* graphics[kKept];
        int drawing = 0;
        bool moreGraphics = false;
        bool canvasSeen = false, groupSeen = false, maskSeen = false, clips = false;
        for (const auto& c : node.Components()) {
            const TypeInfo& type = c->Type();
            if (type.draws) {
                if (drawing < kKept)
                    graphics[drawing++] = static_cast<Graphic*>(c.get());
                else
                    moreGraphics = true;
            } else if (&type == canvas_ && !canvasSeen) {
                canvasSeen = true;
                // A switched-off canvas hides its whole tree (the nodes stay active).
                if (!c->Enabled()) return false;
            } else if (&type == group_ && !groupSeen) {
                groupSeen = true;
                if (c->Enabled()) state = Combine(state, static_cast<const CanvasGroup&>(*c));
            } else if (&type == mask_ && !maskSeen) {
                maskSeen = true;
                clips = c->Enabled();
            }
        }
        // Nothing below a fully transparent group shows.
        if (state.alpha <= 0) return false;
        if (drawing > 0) {
            const RectTransform& r = node.rect;
            Graphic::DrawArgs args{r.worldRect, r.worldScale, r.pivot, state.alpha};
            if (!moreGraphics) {
                for (int i = 0; i < drawing; ++i)
                    if (graphics[i]->IsActiveAndEnabled()) graphics[i]->Draw(list_, args);
            } else {
                for (const auto& c : node.Components())
                    if (c->Type().draws && c->IsActiveAndEnabled())
                        static_cast<Graphic*>(c.get())->Draw(list_, args);
            }
        }
        if (clips) list_.PushClip(node.rect.worldRect);
        // Field by field: a braced push of the small struct made the copy read back
        // narrower stores than it wrote, which costs more than the rest of the visit.
        Level& level = stack_.emplace_back();
        level.group = state;
        level.clips = clips;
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
    const TypeInfo* canvas_;
    const TypeInfo* group_;
    const TypeInfo* mask_;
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
