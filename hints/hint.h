#pragma once
// The hint counter on the hint button ("ButtonHint"): the stock and its maximum as "3/7".
// HintControl changes the stock; this only shows it.
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class Text;

class Hint final : public Component {
public:
    static void Describe(ComponentType<Hint>& type);

    void UpdateHintCount(int count);
    void UpdateHintMax(int max);
    // Both labels from the current fields.
    void Refresh();

    WeakRef<Text> levelText;  // may be absent
    int hintCount = 0;        // the stock, 0..hintMax
    int hintMax = 0;
};

}  // namespace qm
