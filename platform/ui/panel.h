#pragma once
// A panel shown over the screen (a dialog, the pause menu, a settings sheet). While it is
// open (its node shown, its canvas on, not faded to nothing), the back key goes to it before
// anything it covers: the topmost open panel takes it, so a panel opened over another closes
// first. Closing runs the onBack bindings, or, with none, switches the panel's node off. A
// panel that must stay (closeOnBack false) still keeps the back key from what is below it.
// Return runs the onReturn bindings when there are any (a dialog's default button) and
// otherwise goes on.
#include <vector>

#include "platform/scene/registry.h"

namespace qm {

class Panel final : public Component {
public:
    static void Describe(ComponentType<Panel>& type);
    void OnKey(KeyEvent& event) override;
    // What the back key does to an open panel; for buttons and code too.
    void Close();
    bool IsOpen() const;

    bool closeOnBack = true;
    std::vector<Binding> onBack;
    std::vector<Binding> onReturn;
};

}  // namespace qm
