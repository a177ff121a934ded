#include "platform/ui/panel.h"

#include "platform/input/pointer.h"
#include "platform/scene/canvas.h"
#include "platform/ui/graphic.h"

namespace qm {
namespace {
void InvokeAll(const std::vector<Binding>& bindings) {
    // A copy: a binding may change the panel.
    for (const Binding& b : std::vector<Binding>(bindings))
        b.Invoke();
}
}  // namespace

void Panel::Describe(ComponentType<Panel>& type) {
    type.Field("closeOnBack", &Panel::closeOnBack);
    type.Field("onBack", &Panel::onBack);
    type.Field("onReturn", &Panel::onReturn);
    type.Operation("Close", &Panel::Close);
}

bool Panel::IsOpen() const {
    if (!IsActiveAndEnabled()) return false;
    // A switched-off canvas hides its tree though the nodes stay active.
    for (const Node* n = Owner(); n; n = n->Parent())
        if (const auto* c = n->Get<Canvas>(); c && !c->Enabled()) return false;
    // Faded out to nothing by its groups, it shows nothing either.
    return GroupStateOf(Owner()).alpha > 0;
}

void Panel::Close() {
    if (!onBack.empty())
        InvokeAll(onBack);
    else
        Owner()->SetActive(false);
}

void Panel::OnKey(KeyEvent& e) {
    if (e.kind != KeyEvent::Kind::Key || !IsOpen()) return;
    if (e.key == KeyCode::Back) {
        e.Accept();
        if (closeOnBack) Close();
    } else if (e.key == KeyCode::Return && !onReturn.empty()) {
        e.Accept();
        InvokeAll(onReturn);
    }
}

}  // namespace qm
