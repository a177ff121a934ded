/*
 * Keeps the chosen level as one optional value in the current engine's state; a new choice
 * replaces the old one.
 */
#include "game/own_level.h"

#include <optional>
#include <utility>

#include "platform/base/engine.h"

namespace qm::OwnLevel {

namespace {

struct State {
    std::optional<Chosen> chosen;
};
State& S() { return Engine::Current().Get<State>(); }

}  // namespace

void Choose(Chosen chosen) { S().chosen = std::move(chosen); }
void Clear() { S().chosen.reset(); }
// The pointer leads into that stored value, so don't hold it across Choose or Clear.
const Chosen* Current() {
    State& s = S();
    return s.chosen ? &*s.chosen : nullptr;
}

}  // namespace qm::OwnLevel
