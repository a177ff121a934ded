#pragma once
// Places the cards ("CanvasBg") of the panels and dialogs for the orientation: in landscape a
// panel is a centred column about half the screen wide and the full height, in portrait a
// centred band the full width and about half the height; dialogs are smaller centred cards.
// It lays them out on its first frame and whenever the screen size has changed by more than
// one pixel in either direction.
//
// The panels are those of the scene's panel holder (Modal) and the dialogs those of its dialog
// holder (Dialog), gathered once, on the first frame.
#include <vector>

#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"

namespace qm {

class ScreenModal final : public Component {
public:
    static inline Singleton<ScreenModal> Instance;
    static void Describe(ComponentType<ScreenModal>& type);

    void Awake() override;
    void Start() override;
    void Update() override;
    void RebuildCanvases();

    const std::vector<WeakRef<Node>>& Modals() const { return _modals; }
    const std::vector<WeakRef<Node>>& Dialogs() const { return _dialogs; }

private:
    Vec2 _resolution;
    std::vector<WeakRef<Node>> _modals;
    std::vector<WeakRef<Node>> _dialogs;
    bool _firstReload = false;
};

}  // namespace qm
