#pragma once
// One tile of the level map: the level number, the stars earned, the lock with the number of
// stars still needed, and the tap that starts the level. The grid (LevelsMap) writes the data
// fields and calls UpdateCanvas; the tile never reads the progress record itself.
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class Image;
class Node;
class Sound;
class Text;

class CanvasLevel final : public Component {
public:
    static constexpr const char* kGameScene = "Game/Scenes/Game";
    static void Describe(ComponentType<CanvasLevel>& type);

    void Awake() override;

    void UpdateCanvas();
    void UpdateText(int value);
    void UpdateStars(int value);
    void UpdateLock(bool isLocked);
    void UpdateStarsToUnlock(int starsToUnlockCount);
    // The tile's button: an unlocked tile starts its level.
    void SelectLevel();

    static qm::Sound* sound();

    // Parts of the tile, set on the template tile (each clone refers to its own copies).
    WeakRef<Image> stars;
    WeakRef<Node> canvasLocked;
    WeakRef<Node> CanvasLockedStar;
    WeakRef<Node> starsToUnlock;
    WeakRef<Node> levelNumberBg;
    WeakRef<Text> levelText;

    // The tile's data.
    bool isLocked = false;
    int starsCount = -1;  // -1 while the level has no result, else 0..3
    int starsToUnlockCount = 0;
    int levelId = 1;
    float levelTime = 0;  // seconds: the start value of the level clock
};

}  // namespace qm
