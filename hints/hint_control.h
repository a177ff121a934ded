#pragma once
// The hint stock, on "HintControl": at most 7 hints; a used hint comes back after 30 seconds,
// one at a time, and the refill runs on while the game is closed because its start is saved
// under "Hint" (local date-time text in the device's culture) with the stock under
// "HintCount". UseHint (the hint button) spends one and marks a difference not yet found on
// both pictures for 1.5 seconds.
//
// Stored values that make no sense are mended on reading: a count below 0 or above the
// maximum is brought into 0..7, and a refill start later than now (the clock was moved back)
// restarts the refill now instead of holding it back until the clock catches up.
#include "game/game.h"
#include "hints/hint.h"
#include "platform/base/clock.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"
#include "platform/scene/task.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class Node;
class Sound;

class HintControl final : public Component {
public:
    static inline Singleton<HintControl> Instance;
    static void Describe(ComponentType<HintControl>& type);

    static constexpr int kHintMax = 7;
    static constexpr int kHintSecondsRefill = 30;
    static constexpr float kMarkerSeconds = 1.5f;

    void Awake() override;
    void Start() override;
    void Update() override;

    void RecalcHintMax();
    void LoadHint(bool firstStart);
    void SetHintCount(int addHint);
    // The hint button.
    void UseHint();
    Node* MarkHintClick(Node* canvas, Node* diff);

    int HintCount() const;
    Hint* GetHint() const { return _hint.Get(); }

    DateTime ppHintDate = DateTime::MinValue();
    int ppHintCount = 0;
    int hintSecondsRefill = kHintSecondsRefill;

private:
    Task RemoveAfterSeconds(WeakRef<Node> obj, float seconds);
    void StoreHintDate();

    WeakRef<Hint> _hint;
    WeakRef<Game> _game;
};

}  // namespace qm
