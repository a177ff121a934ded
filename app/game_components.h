// The game's component types, registered with the engine so that scenes may name them. The
// game registers them at start-up; its tests and benchmarks load the same scenes through the
// same list, so a component added to the game is never missing from them.
#pragma once

namespace qm {

void RegisterGameComponents();

}  // namespace qm
