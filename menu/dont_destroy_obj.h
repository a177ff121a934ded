#pragma once
// Keeps the node it sits on (with its root) across every later scene change.
#include "platform/scene/component.h"

namespace qm {

class DontDestroyObj final : public Component {
public:
    void Awake() override { DontDestroyOnLoad(Owner()); }
};

}  // namespace qm
