#pragma once
// The level map's controller, on "LevelMap": the grid of one tile per level for the chosen
// mode (story or hard), laid out in lines of `levelsRows` tiles (rows in portrait, columns in
// landscape), scrolled to the level started last, with the menu bar (total stars,
// achievements, back) placed for the orientation.
//
// Tile pictures are the bundle's small previews, decoded only for the tiles on screen or one
// line away from it, and dropped again when a tile goes far off screen, so the 99 tiles never
// cost 99 decodes at once nor hold 99 pictures in memory.
//
// Units: tile positions and the content's size are canvas units; the scroll offset too.
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/resources/sprite.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class Bundle;
class CanvasLevel;
class GameManager;
class LoadLevelBundles;
class Modal;
class Node;
class Sound;
class Text;

class LevelsMap final : public Component {
public:
    static inline Singleton<LevelsMap> Instance;
    static void Describe(ComponentType<LevelsMap>& type);

    static constexpr const char* kMainMenuScene = "Game/Scenes/MainMenu";
    static constexpr float kTileStep = 430;    // canvas units between tile centres
    static constexpr float kScrollStep = 435;  // per line when scrolling to the last level
    // Pictures decoded per frame while scrolling (the first frame decodes every visible one).
    static constexpr int kDecodesPerFrame = 3;

    void Awake() override;
    void Start() override;
    void Update() override;

    void LoadLevelGrid();
    void RecalcContent();
    void SortLevelGrid(const std::string& pos);
    // The back button and the back key.
    void Menu();
    // The achievements panel.
    void OpenAchievement();
    void CloseAchievement();

    // The rule of a screen ratio above 2.2: the ratio in single precision, compared with 2.2
    // in double precision, so that exactly 2.2 (1080 x 2376) counts as above.
    static bool RatioAbove22(int longSide, int shortSide);
    // The scroll offset that brings the level `id` into view with `levelsRows` per line.
    static float ScrollOffset(int id, float levelsRows);

    static GameManager& gameManager();
    static qm::LoadLevelBundles* loadLevelBundles();
    static qm::Sound* sound();
    static qm::Modal* modal();

    WeakRef<Node> totalStarsCanvas;
    WeakRef<Node> achievement;
    WeakRef<Node> buttonBack;
    WeakRef<Node> buttonAchievement;
    WeakRef<Node> canvasMenu;
    WeakRef<Node> scrollView;
    float levelsRows = 3;

    // Readings for tests and the driver.
    const std::vector<WeakRef<Node>>& Levels() const { return _levels; }
    int PicturesHeld() const;
    int PicturesDecoded() const { return _decoded; }

private:
    void PlayClick();
    // Decodes the pictures of the tiles near the view and drops those far from it; at most
    // `budget` decodes (a negative budget: no limit).
    void UpdatePictures(int budget);
    SpritePtr DecodePicture(const Bundle& bundle, int level, Vec2 sizePixels);

    Vec2 _resolution;
    WeakRef<Node> _canvasMain;
    WeakRef<Node> _content;
    WeakRef<Text> _totalStarsText;
    std::vector<WeakRef<Node>> _levels;

    // Tiles whose picture the bundle holds and that are unlocked (index into _levels).
    std::vector<bool> _hasPicture;
    std::vector<bool> _shown;  // the tile's picture is decoded and set
    int _decoded = 0;
    bool _leaving = false;
};

}  // namespace qm
