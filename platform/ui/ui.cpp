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

// The bytes of an object a draw reads: a hint to the cache, no effect on what is drawn.
void Prefetch(const void* object, size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
    for (size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(static_cast<const char*>(object) + at);
#else
    (void)object, (void)bytes;
#endif
}
constexpr size_t kGraphicBytes = sizeof(Image);

struct DrawPass {
    DrawList& list;
    const TypeInfo* canvas = &TypeOf<Canvas>();
    const TypeInfo* group = &TypeOf<CanvasGroup>();
    const TypeInfo* mask = &TypeOf<RectMask2D>();

    // One subtree in draw order, under the groups above it. Nodes count what they hold (see
    // Node::DrawingCount), so the components are looked at only on the few nodes with a
    // canvas, group or mask; elsewhere only the drawing ones are touched.
    void Tree(Node& node, GroupState state) {
        if (!node.ActiveInHierarchy() || node.ClippedOut()) return;
        bool clips = false;
        if (node.DrawStateCount() > 0) {
            // The node's first canvas, group and mask by their type records.
            bool canvasSeen = false, groupSeen = false, maskSeen = false;
            for (const auto& c : node.Components()) {
                const TypeInfo& type = c->Type();
                if (&type == canvas && !canvasSeen) {
                    canvasSeen = true;
                    // A switched-off canvas hides its whole tree (the nodes stay active).
                    if (!c->Enabled()) return;
                } else if (&type == group && !groupSeen) {
                    groupSeen = true;
                    if (c->Enabled()) state = Combine(state, static_cast<const CanvasGroup&>(*c));
                } else if (&type == mask && !maskSeen) {
                    maskSeen = true;
                    clips = c->Enabled();
                }
            }
        }
        // Nothing below a fully transparent group shows.
        if (state.alpha <= 0) return;
        if (int drawing = node.DrawingCount(); drawing > 0) {
            const RectTransform& r = node.rect;
            Graphic::DrawArgs args{r.worldRect, r.worldScale, r.pivot, state.alpha};
            if (drawing == 1) {
                auto* g = static_cast<Graphic*>(node.FirstDrawing());
                if (g->IsActiveAndEnabled()) g->Draw(list, args);
            } else {
                for (const auto& c : node.Components())
                    if (c->Type().draws && c->IsActiveAndEnabled())
                        static_cast<Graphic*>(c.get())->Draw(list, args);
            }
        }
        if (clips) list.PushClip(node.rect.worldRect);
        // Siblings lie apart in memory: ask for the next ones ahead of visiting them, so their
        // loads overlap this one's work instead of each waiting in turn.
        auto children = node.Children();
        for (size_t i = 0; i < children.size(); ++i) {
            if (i + 4 < children.size()) Prefetch(children[i + 4].get(), sizeof(Node));
            if (i + 2 < children.size())
                if (Component* next = children[i + 2]->FirstDrawing())
                    Prefetch(next, kGraphicBytes);
            Tree(*children[i], state);
        }
        if (clips) list.PopClip();
    }
};

}  // namespace

void BuildDrawList(DrawList& list) {
    list.Clear();
    DrawPass pass{list};
    for (Node* root : RootsInDrawOrder())
        pass.Tree(*root, GroupState{});
}

void Render(RenderBackend& backend, Color clear) {
    BuildDrawList(Current());
    backend.Draw(Current(), clear);
    Frame::MarkDrawn();
}

}  // namespace qm::Ui
