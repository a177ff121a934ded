#include "hints/hint_control.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/sound.h"
#include "game/diff.h"
#include "game/game.h"
#include "game/picture_zoom.h"
#include "hints/hint.h"
#include "platform/base/prefs.h"
#include "platform/base/random.h"
#include "platform/resources/resources.h"
#include "platform/scene/node.h"
#include "platform/scene/screen.h"
#include "platform/ui/image.h"

namespace qm {

void HintControl::Describe(ComponentType<HintControl>& type) {
    type.Order(Order::Early);  // the hint button reads the stock in its first frame
    type.Reading("hintCount", &HintControl::HintCount);
    type.Operation("UseHint", &HintControl::UseHint);
}

void HintControl::Awake() { ClaimInstance(Instance, *this); }

int HintControl::HintCount() const { return _hint ? _hint->hintCount : 0; }

void HintControl::StoreHintDate() { Prefs::SetString("Hint", Culture::FormatGeneral(ppHintDate)); }

void HintControl::Start() {
    Node* button = Node::Find("ButtonHint");
    _hint = button ? button->Get<Hint>() : nullptr;
    ppHintDate = Culture::ParseGeneral(Prefs::GetString("Hint"));
    ppHintCount = Prefs::GetInt("HintCount");
    // The clock was moved back past the refill's start: the refill starts again from now
    // rather than waiting, perhaps for years, until the clock passes it again.
    if (ppHintDate != DateTime::MinValue() && ppHintDate > Clock::Now()) {
        ppHintDate = Clock::Now();
        StoreHintDate();
    }
    RecalcHintMax();
    LoadHint(true);
    if (_hint) _hint->Refresh();
    Node* canvas = Node::Find("CanvasMain");
    _game = canvas ? canvas->Get<Game>() : nullptr;
}

void HintControl::Update() { LoadHint(false); }

void HintControl::RecalcHintMax() {
    if (_hint) _hint->hintMax = kHintMax;
    hintSecondsRefill = kHintSecondsRefill;
}

void HintControl::LoadHint(bool firstStart) {
    if (!_hint) return;
    if (ppHintDate == DateTime::MinValue()) {
        if (firstStart) SetHintCount(kHintMax);
        return;
    }
    // A stored count outside 0..7 (a damaged or edited store) is brought back into range.
    if (firstStart) {
        _hint->hintCount = std::clamp(ppHintCount, 0, kHintMax);
        if (_hint->hintCount != ppHintCount) SetHintCount(0);
    }
    const DateTime now = Clock::Now();
    if (ppHintDate >= now.AddSeconds(-hintSecondsRefill)) return;
    // Whole periods passed; at most a full stock's worth, so a start far in the past cannot
    // overflow the count.
    const float periods = std::floor(float((now - ppHintDate).TotalSeconds()) / hintSecondsRefill);
    const int added = int(std::min(periods, float(kHintMax)));
    if (_hint->hintCount + added < _hint->hintMax) {
        ppHintDate = ppHintDate.AddSeconds(double(added) * hintSecondsRefill);
    } else {
        ppHintDate = DateTime::MinValue();
    }
    StoreHintDate();
    SetHintCount(added);
}

void HintControl::SetHintCount(int addHint) {
    if (!_hint) return;
    _hint->hintCount = std::clamp(_hint->hintCount + addHint, 0, _hint->hintMax);
    ppHintCount = _hint->hintCount;
    Prefs::SetInt("HintCount", _hint->hintCount);
    _hint->Refresh();
}

void HintControl::UseHint() {
    if (!_hint || _hint->hintCount < 1) return;
    SetHintCount(-1);
    if (qm::Sound* s = Sound::Instance.Get()) s->PlaySound(s->HintSound);
    if (ppHintDate == DateTime::MinValue()) {
        ppHintDate = Clock::Now();
        StoreHintDate();
    }
    Game* game = _game.Get();
    if (!game) return;
    std::vector<Node*> a, b;
    for (const auto& d : game->diffA)
        if (d && d->Get<Diff>() && !d->Get<Diff>()->clicked) a.push_back(d.Get());
    for (const auto& d : game->diffB)
        if (d && d->Get<Diff>() && !d->Get<Diff>()->clicked) b.push_back(d.Get());
    if (a.empty() || b.empty()) return;
    const int i = Random::Range(0, int(a.size()));
    Node* markA = MarkHintClick(game->canvasA.Get(), a[size_t(i)]);
    // The lists stay paired; should B be shorter, its last not-found entry is marked.
    Node* markB = MarkHintClick(game->canvasA.Get(), b[std::min(size_t(i), b.size() - 1)]);
    StartTask(RemoveAfterSeconds(markA, kMarkerSeconds));
    StartTask(RemoveAfterSeconds(markB, kMarkerSeconds));
}

Node* HintControl::MarkHintClick(Node* canvas, Node* diff) {
    (void)canvas;
    Node* mark = Node::Create("hint", diff);
    mark->SetLayer("UI");
    auto* image = mark->Add<Image>();
    image->sprite = Resources::LoadSprite("Sprites/hint");
    image->raycastTarget = false;
    mark->rect.anchorMin = mark->rect.anchorMax = {0.5f, 0.5f};
    mark->rect.pivot = {0, 0};
    // One eighth of the screen's longer side, in screen pixels at 1x, centred on the
    // difference: the difference's own units are photograph pixels scaled to the screen. A
    // mark made while zoomed gets the same size on the photograph (the zoom is taken out of
    // the scale), and then moves and scales with the picture as the found-frames do.
    const int s = Screen::Width() > Screen::Height() ? Screen::Width() : Screen::Height();
    diff->WorldRect();  // lays the chain out, so its scale (with the zoom) is current
    PictureZoom* zoom = PictureZoom::Instance.Get();
    const float z = zoom ? zoom->ScaleOf(diff) : 1;
    const Vec2 scale = diff->rect.worldScale * (1 / z);
    const float sx = scale.x > 0 ? scale.x : 1, sy = scale.y > 0 ? scale.y : 1;
    mark->rect.sizeDelta = {float(s / 8) / sx, float(s / 8) / sy};
    mark->rect.anchoredPosition = {-float(s / 16) / sx, -float(s / 16) / sy};
    return mark;
}

Task HintControl::RemoveAfterSeconds(WeakRef<Node> obj, float seconds) {
    co_await WaitSeconds(seconds);
    Destroy(obj);
}

}  // namespace qm
