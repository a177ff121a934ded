#pragma once
// The marker on every difference overlay of picture B and on its invisible copy on picture A:
// `clicked` is set on both once the difference has been found.
#include "platform/scene/registry.h"

namespace qm {

class Diff final : public Component {
public:
    static void Describe(ComponentType<Diff>& type) { type.Field("clicked", &Diff::clicked); }
    bool clicked = false;
};

}  // namespace qm
