#pragma once
// What the UI draws and taps land on. A Graphic draws its node's rectangle (Image, Text);
// CanvasGroup fades a subtree and can make it untappable; RectMask2D clips a subtree to its
// node's rectangle (scroll views put one on their viewport).
#include "platform/base/geometry.h"
#include "platform/render/draw_list.h"
#include "platform/scene/component.h"

namespace qm {

class Graphic : public Component {
public:
    static void Describe(ComponentType<Graphic>& type);
    // Every type derived from Graphic draws: its TypeInfo says so (component.h).
    static constexpr bool kDraws = true;

    // Where and how strongly to draw this frame: the node's screen rectangle, its pixels per
    // canvas unit, its pivot, and the opacity of its canvas groups.
    struct DrawArgs {
        qm::Rect rect;
        Vec2 scale{1, 1};
        Vec2 pivot{0.5f, 0.5f};
        float alpha = 1;
    };
    virtual void Draw(DrawList& list, const DrawArgs& args) = 0;
    // Whether a tap at `point` (screen pixels) lands on this graphic: inside its rectangle.
    virtual bool Raycast(Vec2 point);

    // The colour drawn: color × tintColor with the groups' opacity.
    Color DrawColor(float alpha) const { return WithAlpha(Tint(color, tintColor), alpha); }

    Color color = Color::White();
    bool raycastTarget = true;  // receives taps
    // Set by a button's colour transition (selectable.h); not a scene field, so the scene's
    // colour stays what the scene or the game code made it.
    Color tintColor = Color::White();
};

// Fades everything below it (alpha multiplies down the tree) and can make it untappable.
class CanvasGroup final : public Component {
public:
    static constexpr bool kDrawState = true;  // the draw pass fades by it
    static void Describe(ComponentType<CanvasGroup>& type);
    float alpha = 1;
    bool interactable = true;    // false: buttons and fields below ignore the player
    bool blocksRaycasts = true;  // false: taps pass through everything below to what is under
    bool ignoreParentGroups = false;
};

// Clips what is drawn below its node (the node's own graphics included) to the node's screen
// rectangle, and taps outside it do not reach what is inside.
class RectMask2D final : public Component {
public:
    // Layout and drawing skip the subtrees below that lie wholly outside.
    static constexpr bool kClips = true;
    static void Describe(ComponentType<RectMask2D>& type);
};

// The combined effect of the enabled canvas groups on a node and above it.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const Node* node);
// Combines one more group below the state of the ones above.
GroupState Combine(GroupState above, const CanvasGroup& group);

// Whether `point` is inside every enabled RectMask2D on the node and its ancestors (and no
// canvas above it is switched off).
bool InsideClips(const Node* node, Vec2 point);

}  // namespace qm
