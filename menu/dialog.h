#pragma once
// The holder of the loader scene's two download dialogs (no connection, download needed), for
// the content-bundle controller and the layout adapter. The first live holder wins; a second
// in the same scene removes its own node.
#include "data/game_manager.h"
#include "platform/scene/component.h"
#include "platform/scene/singleton.h"

namespace qm {

class Dialog final : public Component {
public:
    static void Describe(ComponentType<Dialog>& type);
    static inline Singleton<Dialog> Instance;

    void Awake() override;

    qm::GameManager& GameManager() const { return qm::GameManager::Instance(); }

    WeakRef<Node> dialogNoInternet;    // neither a download nor a cached copy
    WeakRef<Node> dialogNeedDownload;  // asks before a download over a metered connection
};

}  // namespace qm
