#pragma once
// The holder of a scene's modal panels (game over, win, pause, profile, the two achievement
// panels), children of the node "Modals", for the controllers and the layout adapter. A scene
// assigns the panels it has. The first live holder wins; a second in the same scene removes
// its own node, and each newly loaded scene's holder takes over.
#include "data/game_manager.h"
#include "platform/resources/sprite.h"
#include "platform/scene/component.h"
#include "platform/scene/singleton.h"

namespace qm {

class Modal final : public Component {
public:
    static void Describe(ComponentType<Modal>& type);
    static inline Singleton<Modal> Instance;

    void Awake() override;

    qm::GameManager& GameManager() const { return qm::GameManager::Instance(); }
    // Fills the profile panel below "Modals": the signed-in player's name and picture (kept as
    // they were when signed out) and the total stars of the local record.
    void LoadProfileModal();
    // A sprite of the whole picture (pivot in the middle, 100 pixels a unit); none for a
    // picture whose pixels do not match its size.
    static SpritePtr PictureSprite(const PlayerPicture& picture);

    WeakRef<Node> canvasGameOver;
    WeakRef<Node> canvasWin;
    WeakRef<Node> canvasPaused;
    WeakRef<Node> canvasProfile;
    WeakRef<Node> achievement;
    WeakRef<Node> achievementAll;
};

}  // namespace qm
