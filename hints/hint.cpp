/*
 * Writes the hint stock and its maximum into one label. The update methods show the number they
 * are given without storing it, so hintCount and hintMax keep what was last set from outside.
 */
#include "hints/hint.h"

#include <string>

#include "platform/ui/text.h"

namespace qm {

void Hint::Describe(ComponentType<Hint>& type) {
    type.Field("levelText", &Hint::levelText);
    type.Field("hintCount", &Hint::hintCount);
    type.Field("hintMax", &Hint::hintMax);
}

void Hint::UpdateHintCount(int count) {
    if (levelText) levelText->text = std::to_string(count) + "/" + std::to_string(hintMax);
}

void Hint::UpdateHintMax(int max) {
    if (levelText) levelText->text = std::to_string(hintCount) + "/" + std::to_string(max);
}

void Hint::Refresh() {
    UpdateHintCount(hintCount);
    UpdateHintMax(hintMax);
}

}  // namespace qm
