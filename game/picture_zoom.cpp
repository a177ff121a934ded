/*
 * Turns pointer gestures on the two pictures into changes of one shared ZoomView and applies that
 * view to the scene during layout. OnPointer tracks the fingers, the pinch and a held tap;
 * ZoomFollow::Layout records each picture's 1x frame, then moves and scales the node. The gesture
 * code reads those frames back to turn screen points into fractions, so the frames must not depend
 * on the zoom. Wheel and reset judge a held tap before they change the view.
 */
#include "game/picture_zoom.h"

#include <cmath>

#include "platform/scene/node.h"
#include "platform/scene/screen.h"
#include "platform/scene/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"

namespace qm {

namespace {

using Phase = PointerEvent::Phase;

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// An axis of zero size gives 0 instead of a division by zero, as with the empty frame of a half
// that has no picture.
Vec2 Divided(Vec2 a, Vec2 b) { return {b.x != 0 ? a.x / b.x : 0, b.y != 0 ? a.y / b.y : 0}; }

// Without a PictureZoom in the scene the followers get a fixed 1x view.
const ZoomView& CurrentView() {
    static const ZoomView kOneX;
    PictureZoom* zoom = PictureZoom::Instance.Get();
    return zoom ? zoom->View() : kOneX;
}

}  // namespace

// ---- ZoomFollow

void ZoomFollow::Describe(ComponentType<ZoomFollow>& type) { (void)type; }

// Works from a remembered 1x place, because the fields it writes are the ones it reads on the next
// layout. Without that, a zoom of 2 would become 4 on the second pass.
void ZoomFollow::Layout() {
    RectTransform& r = Rect();
    Node* parent = Owner()->Parent();
    if (!parent) return;
    // What someone else set since the last layout (the fitter, the game placing a mark) is
    // the new 1x place (the fitter sets the position only).
    if (!known_ || !(r.anchoredPosition == applied_)) base_ = r.anchoredPosition;
    // Tested apart from the position: with one test for both, a new position from the fitter would
    // make the enlarged scale the 1x scale.
    if (!known_ || !(r.localScale.XY() == appliedScale_)) baseScale_ = r.localScale.XY();
    known_ = true;
    const RectTransform& half = parent->rect;
    Vec2 parentSize = half.rect.Size();
    Vec2 span = r.anchorMax - r.anchorMin;
    // Stretched across a parent 500 wide with a sizeDelta.x of -20, the node is 480 wide.
    Vec2 size = span * parentSize + r.sizeDelta;
    // The pivot at 1x, in the half's own units.
    Vec2 pivot = half.rect.Min() + (r.anchorMin + span * r.pivot) * parentSize + base_;
    // Only a picture records a frame. It is built from the base values, so it stays the 1x
    // rectangle however far the view is zoomed.
    if (!picture) {
        Vec2 min = pivot - baseScale_ * r.pivot * size;
        Vec2 extent = baseScale_ * size;
        frameLocal_ = {min.x, min.y, extent.x, extent.y};
        Vec2 screenMin = half.worldPosition + half.worldScale * min;
        Vec2 screenExtent = half.worldScale * extent;
        frameScreen_ = {screenMin.x, screenMin.y, screenExtent.x, screenExtent.y};
    }
    const ZoomView& view = CurrentView();
    const ZoomFollow* frameOwner = picture ? picture.Get() : this;
    if (view.Identity() || !frameOwner) {
        r.anchoredPosition = base_;
        r.localScale = {baseScale_.x, baseScale_.y, r.localScale.z};
    } else {
        // The zoom in the half's units: q -> frame.min + s (q - frame.min) - s offset frame.size.
        const qm::Rect& frame = frameOwner->frameLocal_;
        // With s = 2, a frame starting at x 100 and 400 wide, offset.x 0.25 and the pivot at 300:
        // 100 + 200 * 2 - 0.25 * 400 * 2 = 300. That pivot is the middle of the part now showing,
        // so it stays put.
        float s = view.scale;
        Vec2 moved = frame.Min() + (pivot - frame.Min()) * s - view.offset * frame.Size() * s;
        r.anchoredPosition = base_ + (moved - pivot);
        r.localScale = {baseScale_.x * s, baseScale_.y * s, r.localScale.z};
    }
    applied_ = r.anchoredPosition;
    appliedScale_ = r.localScale.XY();
}

// ---- PictureZoom

void PictureZoom::Describe(ComponentType<PictureZoom>& type) {
    type.Reading("scale", &PictureZoom::Scale);
}

void PictureZoom::Awake() {
    if (!Instance) Instance = this;
}

void PictureZoom::Start() {
    _halves[0] = Node::Find("CanvasA");
    _halves[1] = Node::Find("CanvasB");
    _divider = Node::Find("ImageSplit");
    // Read before UpdateClips can move the divider, since this is the place it returns to at 1x.
    if (_divider) _dividerIndex = _divider->SiblingIndex();
    for (const WeakRef<Node>& half : _halves) {
        if (!half) continue;
        // UpdateClips only switches masks that exist, so a half without one gets it here.
        auto* clip = half->Get<RectMask2D>();
        if (!clip) clip = half->Add<RectMask2D>();
        clip->SetEnabled(false);
    }
}

void PictureZoom::Update() {
    bool secondDown = false;
    for (const Finger& f : _fingers)
        secondDown |= f.down && f.secondTap;
    // A second press under way waits for its release: it may still make a double tap.
    if (_heldTap && !secondDown && Time::UnscaledNow() - _heldAt >= double(kDoubleTapSeconds))
        JudgeHeldTap();
    AdoptMarks();
    UpdateClips();
}

// Runs every frame, so a mark placed in a half during play is picked up by the next update. Direct
// children of the half are tied to its picture's follower; nodes that already have a follower are
// left alone, and a half whose picture has none is skipped.
void PictureZoom::AdoptMarks() {
    for (const WeakRef<Node>& half : _halves) {
        if (!half) continue;
        Node* picture = Picture(half.Get());
        auto* pictureFollow = picture ? picture->Get<ZoomFollow>() : nullptr;
        if (!pictureFollow) continue;
        for (const auto& child : half->Children())
            if (child.get() != picture && !child->Get<ZoomFollow>())
                child->Add<ZoomFollow>()->picture = pictureFollow;
    }
}

void PictureZoom::UpdateClips() {
    bool clip = !_view.Identity();
    for (const WeakRef<Node>& half : _halves)
        if (half)
            if (auto* mask = half->Get<RectMask2D>(); mask && mask->Enabled() != clip)
                mask->SetEnabled(clip);
    // Zoomed pictures fill their halves to the middle: the divider is drawn over them then,
    // and under them again (as the scene has it) at 1x.
    if (Node* divider = _divider.Get()) {
        Node* parent = divider->Parent();
        // Last among the siblings means drawn on top: with five of them, index 4.
        int wanted = clip && parent ? parent->ChildCount() - 1 : _dividerIndex;
        if (divider->SiblingIndex() != wanted) divider->SetSiblingIndex(wanted);
    }
}

// A landscape screen splits at the middle x, with the first half on the left. A portrait or square
// one splits at the middle y, and the first half takes the larger y and the line itself.
Node* PictureZoom::HalfAt(Vec2 screen) const {
    bool a = Screen::Width() > Screen::Height() ? screen.x < float(Screen::Width() / 2)
                                                : screen.y >= float(Screen::Height() / 2);
    return _halves[a ? 0 : 1].Get();
}

Node* PictureZoom::Picture(Node* half) const {
    if (!half) return nullptr;
    return half->FindChild(half == _halves[0].Get() ? "A" : "B");
}

// A mark placed directly in a half is beside the picture, not below it, and so gets 1.
float PictureZoom::ScaleOf(const Node* node) const {
    if (!node || _view.Identity()) return 1;
    for (const WeakRef<Node>& half : _halves)
        if (Node* picture = Picture(half.Get()); picture && node->IsChildOf(picture))
            return _view.scale;
    return 1;
}

qm::Rect PictureZoom::Frame(Node* half) const {
    Node* picture = Picture(half);
    if (!picture) return {};
    // Laid out on demand, so the frame is this moment's.
    picture->WorldRect();
    // A picture without a follower isn't moved by the zoom, so its world rectangle serves as the
    // frame.
    if (auto* follow = picture->Get<ZoomFollow>()) return follow->FrameScreen();
    return picture->rect.worldRect;
}

Vec2 PictureZoom::ScreenToPhoto(Node* half, Vec2 screen) const {
    return qm::ScreenToPhoto(_view, Frame(half), screen);
}

Vec2 PictureZoom::PhotoToScreen(Node* half, Vec2 photo) const {
    return qm::PhotoToScreen(_view, Frame(half), photo);
}

Vec2 PictureZoom::AtOneX(Node* half, Vec2 screen) const {
    if (_view.Identity()) return screen;
    return ScreenAtOneX(_view, Frame(half), screen);
}

void PictureZoom::ZoomAt(Vec2 screen, float factor) {
    JudgeHeldTap();  // judged under the zoom it was made under
    qm::Rect frame = Frame(HalfAt(screen));
    // The factor multiplies the current scale and the view clamps the result: 1.25 at 3.6 asks for
    // 4.5 and gets 4.
    _view.ZoomBy(factor, Divided(screen - frame.Min(), frame.Size()));
    UpdateClips();
}

void PictureZoom::ResetZoom() {
    JudgeHeldTap();
    _view.Reset();
    UpdateClips();
}

void PictureZoom::Pan(Vec2 screenDelta) {
    // Both frames have the same size: either half's gives the fraction.
    qm::Rect frame = Frame(_halves[0] ? _halves[0].Get() : _halves[1].Get());
    _view.Pan(Divided(screenDelta, frame.Size()));
    UpdateClips();
}

// The tap is copied and cleared before Game hears of it, so a call back into this method during
// the click can't judge it twice. With no Game the tap is dropped.
void PictureZoom::JudgeHeldTap() {
    if (!_heldTap) return;
    Tap tap = *_heldTap;
    _heldTap.reset();
    if (Game* game = Game::Instance.Get()) game->OnPointerClick(tap);
}

PictureZoom::Finger* PictureZoom::FingerOf(int pointer) {
    return pointer >= 0 && pointer < kMaxPointers ? &_fingers[pointer] : nullptr;
}

// Up leaves gesture and secondTap as they are, for Click to read; the next Down overwrites the
// whole record. A pointer without a slot is ignored and its event is not accepted.
void PictureZoom::OnPointer(PointerEvent& event) {
    Finger* finger = FingerOf(event.pointer);
    if (!finger) return;
    switch (event.phase) {
        case Phase::Down: {
            event.Accept();  // the press is held here; its click goes on to Game unless taken
            // Only the distance and the absence of other fingers are checked here. The time limit
            // is kept by Update, which removes a held tap once it expires.
            bool second = _heldTap && _down == 0 &&
                          Distance(event.position, _heldTap->pressPosition) <= kDoubleTapPixels;
            // A press elsewhere can't complete a double tap, so the earlier tap goes to Game first
            // and the order is kept.
            if (!second) JudgeHeldTap();
            *finger = Finger{true, false, second, event.position, event.position, event.position};
            ++_down;
            // The second finger fixes the start values that each later Pinch event is measured
            // from. A third finger suspends the pinch, as _down is then 3; when it lifts, the
            // pinch resumes from the same start values.
            if (_down == 2) {
                JudgeHeldTap();
                Vec2 other{};
                for (const Finger& f : _fingers)
                    if (f.down && &f != finger) other = f.position;
                _pinching = true;
                _pinchMoved = false;
                _pinchScale = _view.scale;
                _pinchCentre = (other + event.position) * 0.5f;
                _pinchDistance = Distance(other, event.position);
                // Kept for the whole pinch, so fingers that cross the divider are still measured
                // in the frame they began in.
                _pinchHalf = HalfAt(_pinchCentre);
                _pinchPhoto = ScreenToPhoto(_pinchHalf.Get(), _pinchCentre);
            }
            break;
        }
        case Phase::Move: {
            if (!finger->down) break;
            finger->position = event.position;
            if (_down != 1) break;  // two fingers: the pinch that follows moves the picture
            if (!finger->gesture && _view.Zoomed() &&
                Distance(event.position, finger->press) > EventSystem::kDragThreshold) {
                JudgeHeldTap();
                finger->gesture = true;
                // Until now the anchor followed the finger. Setting it back to the press makes the
                // first pan cover the whole distance, threshold included.
                finger->anchor = finger->press;
            }
            // A pinch can end at 1x with the remaining finger still flagged; there is then nothing
            // to pan.
            if (finger->gesture && _view.Zoomed()) Pan(event.position - finger->anchor);
            finger->anchor = event.position;
            break;
        }
        case Phase::Pinch: {
            if (!_pinching || _down != 2) break;
            if (!_pinchMoved &&
                (std::abs(event.pinchDistance - _pinchDistance) > EventSystem::kDragThreshold ||
                 Distance(event.pinchCentre, _pinchCentre) > EventSystem::kDragThreshold)) {
                _pinchMoved = true;
                for (Finger& f : _fingers)
                    if (f.down) f.gesture = true;
            }
            if (!_pinchMoved) break;
            qm::Rect frame = Frame(_pinchHalf.Get());
            // Applied to the starting scale, not the last one: a pinchScale of 2 in a pinch begun
            // at 1.5 gives 3.
            _view.Place(_pinchScale * event.pinchScale, _pinchPhoto,
                        Divided(event.pinchCentre - frame.Min(), frame.Size()));
            UpdateClips();
            break;
        }
        case Phase::Up:
        case Phase::Cancel: {
            // A finger already released must not lower _down a second time.
            if (!finger->down) break;
            finger->down = false;
            finger->position = event.position;
            --_down;
            if (_pinching && _down < 2) {
                _pinching = false;
                // The finger left on the glass goes on panning from where it is.
                for (Finger& f : _fingers)
                    if (f.down) f.anchor = f.position;
            }
            break;
        }
        case Phase::Click: {
            if (finger->gesture) {
                event.Accept();  // a pan or a pinch is never a tap
                break;
            }
            if (_view.Identity()) break;  // at 1x Game judges every tap as it always has
            event.Accept();
            // The held tap has to be dropped before ResetZoom, which would otherwise pass it to
            // Game.
            if (finger->secondTap && _heldTap) {
                _heldTap.reset();  // a double tap: back to 1x, neither tap judged
                ResetZoom();
                break;
            }
            JudgeHeldTap();
            _heldTap = Tap{event.pressPosition, event.position};
            // The wait runs from this click, not from its press, so a slow press doesn't shorten
            // it.
            _heldAt = Time::UnscaledNow();
            break;
        }
        case Phase::Scroll:
            event.Accept();
            if (event.scrollDelta.y != 0) WheelAt(event.position, event.scrollDelta.y);
            break;
        case Phase::MiddleClick:
            event.Accept();
            ResetZoom();
            break;
        default: break;
    }
}

}  // namespace qm
