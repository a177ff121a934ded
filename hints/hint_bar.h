#pragma once
// The refill bar beside the hint button: "HintBar" (with its group opacity) is shown while a
// refill runs and its inner bar "HintBarInner" fills from the left over one refill period.
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class HintControl;
class Node;

class HintBar final : public Component {
public:
    static void Describe(ComponentType<HintBar>& type);
    void Start() override;
    void Update() override;
    void DrawHintBar();

    WeakRef<Node> hintBar;
    WeakRef<Node> hintBarInner;
    WeakRef<HintControl> hintControl;
};

}  // namespace qm
