#pragma once
// The game scene's controller, on "CanvasMain": one attempt at one level. It sets the level
// up from the content bundle (the photograph twice, the difference overlays on picture B and
// their invisible copies on picture A), judges the taps on the pictures, ends the attempt in
// a win or a loss, spends lives on the way out, and opens and closes the pause panel.
//
// Coordinates: tap positions and world positions are screen pixels from the lower-left
// corner; sizes and anchored positions are canvas units; the canvas's local scale is the
// number of pixels per canvas unit.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/game_progress.h"
#include "data/level_license.h"
#include "platform/audio/audio_clip.h"
#include "platform/base/clock.h"
#include "platform/resources/sprite.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"
#include "platform/scene/task.h"

namespace qm {

class GameManager;
class Modal;
class Sound;
class Text;
class Timer;

// One completed tap as the pointer events deliver it: where the finger went down (the hit
// tests) and where it was let go (the swipe test, the half of a wrong tap, the wrong mark).
struct Tap {
    Vec2 pressPosition;
    Vec2 position;
};

class Game final : public Component {
public:
    static inline Singleton<Game> Instance;
    static void Describe(ComponentType<Game>& type);

    // Length of the wait after a loss, and of the delays before the panels show (seconds).
    static constexpr float kWinPanelDelay = 1.5f;
    static constexpr float kGameOverPanelDelay = 1.0f;
    static constexpr float kWrongMarkSeconds = 0.5f;
    static constexpr float kSwipePixels = 100;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnPointer(PointerEvent& event) override;

    // Level set-up.
    void LoadImagesAndDiffs(const std::string& startLevel);
    std::vector<SpritePtr> RemoveRandomDiffs(std::vector<SpritePtr> levelDiffs);
    void LoadLevelsMap();
    bool IfScreenHorizont() const;

    // Tap judging.
    void OnPointerClick(const Tap& tap);
    Node* FindElementByClick(Node* go, const Tap& tap, std::string_view positionHor,
                             std::string_view positionVert);
    void SuccessClick(Node* diff);
    Node* GetMirrorObject(Node* go);
    void MarkSuccessClick(Node* canvas);
    void WrongClick(const Tap& tap);
    Node* MarkWrongClick(Node* canvas, const Tap& tap);
    Task RemoveAfterSeconds(WeakRef<Node> obj, float seconds);
    Task ShowHideAfterSeconds(WeakRef<Node> obj, bool active, float seconds,
                              AudioClipRef audioClip);

    // Level end.
    void Win();
    void GameOver();
    void LoadGameOver();
    void UpdateLostModalAndTime();
    void Restart();
    void RestartLevel();
    void NextLevel();
    void ClickLevelsMap();
    void LifeSubtractOrRefill();
    void CloseAchievement();
    void CloseAchievementAll();

    // Pause panel.
    void Pause();
    void ClosePause();
    void ClickMusic();
    void ClickSfx();

    int startLevelId = 0;
    bool gameOver = false;
    bool gamePaused = false;
    WeakRef<Node> canvasA;
    WeakRef<Node> canvasB;
    std::vector<WeakRef<Node>> diffB;
    std::vector<WeakRef<Node>> diffA;
    int gameOverSecondsRefill = 60;
    std::vector<GameDiff> gameDiffs;

    // Readings for tests and the driver.
    int StartLevelId() const { return startLevelId; }
    bool IsGameOver() const { return gameOver; }
    bool IsGamePaused() const { return gamePaused; }
    int FoundDiff() const { return _foundDiff; }
    int DiffCount() const { return _diffCount; }
    int EarnedStars() const { return _earnedStars; }
    bool HardMode() const { return _hardMode; }
    bool RestartCostLife() const { return _restartCostLife; }
    bool LevelLoaded() const { return _levelLoaded; }
    float ScaleK() const { return _k; }
    DateTime GameOverDate() const { return _ppGameOverDate; }
    const std::optional<LevelLicense>& License() const { return _levelLicense; }
    Timer* GetTimer() const;

    Game() = default;
    Game(const Game&) = delete;

private:
    // A panel of the scene's holder (Modal), nullptr without one.
    static Node* Panel(WeakRef<Node> Modal::*panel);
    static qm::Sound* sound();
    static GameManager& gameManager();
    void PlaySound(const AudioClipRef& clip);
    LevelProgress* LevelRecord();
    int RoundedTime() const;
    void ShowAchievement(const std::string& title, const std::string& badge);

    WeakRef<Node> _life;
    WeakRef<qm::Text> _lifeText;
    int _diffCount = 5;
    int _foundDiff = 0;
    WeakRef<qm::Text> _starText;
    WeakRef<qm::Text> _levelText;
    WeakRef<qm::Text> _diffText;
    DateTime _ppGameOverDate = DateTime::MinValue();
    int _earnedStars = 3;
    WeakRef<Timer> _timer;
    bool _levelLoaded = false;
    bool _hardMode = false;
    std::optional<LevelLicense> _levelLicense;
    bool _restartCostLife = false;
    // Set once the scene has been asked to change: the every-frame step then does nothing.
    bool _leaving = false;
    float _k = 0;  // canvas units per photograph pixel, fixed at the set-up
};

}  // namespace qm
