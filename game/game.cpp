/*
 * Runs one attempt at a spot-the-difference level, from loading the pictures to saving the result
 * and leaving the scene. Start reads the chosen level and mode, then Update waits for a content
 * bundle and builds the pictures and overlays once. A tap goes from OnPointer to OnPointerClick,
 * which passes it to SuccessClick or WrongClick; these count finds and stars until Win or GameOver
 * updates the level's record. The flags gameOver and gamePaused stop the judging of taps, and
 * _leaving stops Update once a scene change is requested. A level of the player's own photograph
 * shares this path but has its own bundle, record and exit scene.
 */
#include "game/game.h"

#include <cmath>
#include <cstdlib>

#include "audio/sound.h"
#include "data/game_manager.h"
#include "game/diff.h"
#include "game/level_bundle.h"
#include "game/own_level.h"
#include "game/picture_zoom.h"
#include "game/timer.h"
#include "menu/modal.h"
#include "platform/audio/audio.h"
#include "platform/base/prefs.h"
#include "platform/base/random.h"
#include "platform/base/system.h"
#include "platform/base/uri.h"
#include "platform/input/input.h"
#include "platform/input/pointer.h"
#include "platform/resources/resources.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace qm {

namespace {

constexpr std::string_view kGameScene = "Game/Scenes/Game";
constexpr std::string_view kLevelsMapScene = "Game/Scenes/LevelsMap";
constexpr int kAllDiffs = 10;  // a level's differences, and the records of an attempt

// The panels, fields of the scene's panel holder.
using PanelField = WeakRef<Node> Modal::*;
// These are pointers to members of Modal, not nodes. Panel applies them to the current holder at
// each use, so the constants hold no reference into a scene.
constexpr PanelField kGameOverPanel = &Modal::canvasGameOver;
constexpr PanelField kWinPanel = &Modal::canvasWin;
constexpr PanelField kPausePanel = &Modal::canvasPaused;
constexpr PanelField kAchievementPanel = &Modal::achievement;
constexpr PanelField kAchievementAllPanel = &Modal::achievementAll;

// Gives nullptr when the node is missing, which SetLabel later accepts through an empty reference.
qm::Text* LabelOf(std::string_view name) {
    Node* n = Node::Find(name);
    return n ? n->GetInChildren<qm::Text>(true) : nullptr;
}

// Update calls this every frame, so the text is written only when it differs.
void SetLabel(const WeakRef<qm::Text>& label, const std::string& text) {
    if (label && label->text != text) label->text = text;
}

// Accepts a null node, so callers can pass the result of FindChild or Panel directly. The
// comparison avoids repeated activation by the every-frame caller UpdateLostModalAndTime.
void SetActive(Node* node, bool active) {
    if (node && node->ActiveSelf() != active) node->SetActive(active);
}

// The bundle of the level being played: a level of the player's own photograph brings its
// own; the 99 come from the run's content bundle.
const Bundle* LevelSource() {
    if (const OwnLevel::Chosen* own = OwnLevel::Current()) return own->bundle.get();
    return LevelBundle::Current();
}

// Removes every occurrence, not just a trailing one: "Diff3(Clone)" becomes "Diff3", the name of
// the overlay on picture B.
std::string WithoutClone(std::string name) {
    constexpr std::string_view clone = "(Clone)";
    for (size_t at; (at = name.find(clone)) != std::string::npos;)
        name.erase(at, clone.size());
    return name;
}

}  // namespace

void Game::Describe(ComponentType<Game>& type) {
    // Every field is the code's own: the scene sets none, the dumps show them.
    type.Reading("startLevelId", &Game::StartLevelId);
    type.Reading("gameOver", &Game::IsGameOver);
    type.Reading("gamePaused", &Game::IsGamePaused);
    type.Reading("foundDiff", &Game::FoundDiff);
    type.Reading("diffCount", &Game::DiffCount);
    type.Reading("earnedStars", &Game::EarnedStars);
    type.Reading("restartCostLife", &Game::RestartCostLife);
    type.Operation("Restart", &Game::Restart);
    type.Operation("RestartLevel", &Game::RestartLevel);
    type.Operation("NextLevel", &Game::NextLevel);
    type.Operation("ClickLevelsMap", &Game::ClickLevelsMap);
    type.Operation("LoadLevelsMap", &Game::LoadLevelsMap);
    type.Operation("CloseAchievement", &Game::CloseAchievement);
    type.Operation("CloseAchievementAll", &Game::CloseAchievementAll);
    type.Operation("Pause", &Game::Pause);
    type.Operation("ClosePause", &Game::ClosePause);
    type.Operation("ClickMusic", &Game::ClickMusic);
    type.Operation("ClickSfx", &Game::ClickSfx);
}

// ---- Accessors of the other controllers.

Node* Game::Panel(WeakRef<Node> Modal::*panel) {
    // Looked up afresh on each call, so the result is nullptr when there is no holder and callers
    // must check it.
    Modal* holder = Modal::Instance.Get();
    return holder ? (holder->*panel).Get() : nullptr;
}

qm::Sound* Game::sound() { return Sound::Instance.Get(); }

GameManager& Game::gameManager() { return GameManager::Instance(); }

Timer* Game::GetTimer() const { return _timer.Get(); }

void Game::PlaySound(const AudioClipRef& clip) {
    if (qm::Sound* s = sound()) s->PlaySound(clip);
}

// A square screen counts as upright. The picture scale, the half a wrong tap belongs to and the
// size of the wrong mark all depend on this answer.
bool Game::IfScreenHorizont() const { return Screen::Width() > Screen::Height(); }

// ---- Level set-up.

void Game::Awake() { ClaimInstance(Instance, *this); }

// The order matters: the difference count must be settled before its label is written, and the
// stored loss date read before LoadGameOver compares it. When the level number is rejected, the
// return leaves the canvases and labels unset; LoadLevelsMap has set _leaving by then, so Update
// does not go on to use them.
void Game::Start() {
    _restartCostLife = false;
    _levelLoaded = false;
    System::SetScreenSleep(false);
    const OwnLevel::Chosen* own = OwnLevel::Current();
    // An own level carries its mode with it; for the others the stored mode 1 means hard. Hard
    // mode raises the count to 10, otherwise the default of 5 stays.
    _hardMode = own ? own->hardMode : Prefs::GetInt("GameMode") == 1;
    if (_hardMode) _diffCount = kAllDiffs;
    startLevelId = own ? own->levelNumber : Prefs::GetInt("StartLevelId");
    // Only 1..99 names a level; anything else (0 by the rule, a stray value by accident) has
    // no level record to play, so it goes back to the level map like 0 does.
    if (!own && (startLevelId < 1 || startLevelId > gameManager().GameProgress.levelsCount)) {
        LoadLevelsMap();
        return;
    }
    // An own level gets an empty list, so _levelLicense stays unset and Pause leaves the credit
    // texts alone. The list is a temporary that lives as long as the loop, so the matching row can
    // be moved out instead of copied.
    for (LevelLicense& row : own ? std::vector<LevelLicense>{} : LevelLicense::Create())
        if (row.levelId == startLevelId) {
            _levelLicense = std::move(row);
            break;
        }
    canvasA = Node::Find("CanvasA");
    canvasB = Node::Find("CanvasB");
    _life = Node::Find("life");
    _ppGameOverDate = Culture::ParseGeneral(Prefs::GetString("GameOver"));
    LoadGameOver();
    Node* time = Node::Find("Time");
    _timer = time ? time->Get<Timer>() : nullptr;
    _starText = LabelOf("Star");
    _levelText = LabelOf("Level");
    SetLabel(_levelText, own ? own->label : std::to_string(startLevelId));
    _diffText = LabelOf("DiffText");
    SetLabel(_diffText, "0/" + std::to_string(_diffCount));
    SetLabel(_starText, std::to_string(_earnedStars));
    _lifeText = _life ? _life->GetInChildren<qm::Text>(true) : nullptr;
}

void Game::Update() {
    // After a scene change is requested, nothing here may open the pause panel or start loading
    // pictures for a level that is being left.
    if (_leaving) return;
    SetLabel(_lifeText, std::to_string(gameManager().GameProgress.life));
    if (gameOver)
        UpdateLostModalAndTime();
    else if (Input::BackPressed())
        Pause();
    // Tried again each frame until a bundle is there. This step does not look at gameOver, so the
    // pictures also appear behind the panel that LoadGameOver opens.
    if (!_levelLoaded && !_leaving && LevelSource())
        LoadImagesAndDiffs(std::to_string(startLevelId));
}

void Game::LoadImagesAndDiffs(const std::string& startLevel) {
    // Set before anything can fail, so an early return below does not make Update repeat the load
    // every frame.
    _levelLoaded = true;
    const Bundle* bundle = LevelSource();
    SpritePtr photo = bundle ? LevelBundle::LoadSprite(*bundle, "level" + startLevel) : nullptr;
    std::vector<SpritePtr> diffs;
    if (bundle) diffs = LevelBundle::LoadAllSprites(*bundle, "level" + startLevel + "d");
    // The removal also fills gameDiffs, and its result decides which overlays are made, so it must
    // come before the loop that creates them.
    diffs = RemoveRandomDiffs(std::move(diffs));
    if (!photo) {
        LoadLevelsMap();
        return;
    }
    Node* imageA = canvasA ? canvasA->FindChild("A") : nullptr;
    Node* imageB = canvasB ? canvasB->FindChild("B") : nullptr;
    if (!imageA || !imageB) return;  // a scene without its pictures: nothing to place
    if (auto* image = imageA->Get<Image>()) image->sprite = photo;
    if (auto* image = imageB->Get<Image>()) image->sprite = photo;

    Vec2 sizeA = imageA->RectSize();
    const qm::Rect& photoRect = photo->TextureRect();
    // The photograph is fitted by width on a wide screen and by height otherwise. A picture 600
    // units wide showing a photograph 1200 pixels wide gives 0.5.
    _k = IfScreenHorizont() ? sizeA.x / photoRect.width : sizeA.y / photoRect.height;

    for (size_t i = 0; i < diffs.size(); ++i) {
        Node* overlay = Node::Create("Diff" + std::to_string(i), imageB);
        overlay->SetLayer("UI");
        overlay->Add<Diff>();
        overlay->Add<Image>()->sprite = diffs[i];
        // Anchors and pivot all sit at the lower-left corner, so the anchored position is the
        // overlay's offset from that corner of the picture. With a scale of 0.5, a sprite
        // rectangle at (200, 80) measuring 100 by 60 is placed at (100, 40) with size 50 by 30.
        overlay->rect.anchorMin = overlay->rect.anchorMax = {0, 0};
        overlay->rect.pivot = {0, 0};
        const qm::Rect& r = diffs[i]->TextureRect();
        overlay->rect.sizeDelta = {_k * r.width, _k * r.height};
        overlay->rect.anchoredPosition = {_k * r.x, _k * r.y};
        overlay->rect.localScale = {1, 1, 0};
        diffB.emplace_back(overlay);
    }
    // The copies are made once each overlay is complete, so they take over its size, place and
    // Diff marker. Both lists keep the same order. The names "Diff0" and "Diff0(Clone)" are what
    // GetMirrorObject relies on to pair them.
    for (const WeakRef<Node>& overlay : diffB) {
        Node* copy = overlay->CloneInto(imageA);  // named after it with "(Clone)"
        // Clear colour only hides the copy. FindElementByClick tests rectangles, not colour, so a
        // tap on picture A still finds it.
        if (auto* image = copy->Get<Image>()) image->color = Color::Clear();
        diffA.emplace_back(copy);
    }
}

// Picks at random which differences stay in play and returns their sprites. gameDiffs is rebuilt
// alongside, each record keeping the number it had before the removal.
std::vector<SpritePtr> Game::RemoveRandomDiffs(std::vector<SpritePtr> levelDiffs) {
    // One record per difference, numbered by its place in the bundle. A level has ten; should
    // one ever hold more, each still gets its record, so the removals below stay paired.
    int records = std::max<int>(kAllDiffs, static_cast<int>(levelDiffs.size()));
    gameDiffs.assign(records, GameDiff{});
    for (int i = 0; i < records; ++i)
        gameDiffs[i].Diff = i + 1;
    // Ten sprites in normal mode give 10 - 5 = 5 removals; in hard mode 10 - 10 = 0, so all stay.
    // A negative result also removes nothing.
    int n = static_cast<int>(levelDiffs.size()) - _diffCount;
    for (int i = 0; i < n; ++i) {
        // The range shrinks with the list on every pass. The same index is erased from both lists,
        // which keeps sprite and record paired: if index 2 goes first, record 3 is dropped and
        // record 4 moves into its place.
        int at = Random::Range(0, static_cast<int>(levelDiffs.size()));
        levelDiffs.erase(levelDiffs.begin() + at);
        gameDiffs.erase(gameDiffs.begin() + at);
    }
    return levelDiffs;
}

void Game::LoadLevelsMap() {
    _leaving = true;
    // Read before Clear drops the choice, because the scene to return to depends on it.
    const bool own = OwnLevel::Current() != nullptr;
    OwnLevel::Clear();
    SceneManager::LoadScene(own ? OwnLevel::kYourPhotosScene : kLevelsMapScene);
}

// ---- Tap judging.

void Game::OnPointer(PointerEvent& event) {
    // The press is taken so that its click comes here; buttons on the bars take their own.
    if (event.phase == PointerEvent::Phase::Down) event.Accept();
    // The tap keeps both ends: the press position serves the hit tests, the release position the
    // swipe test and the wrong mark.
    if (event.phase == PointerEvent::Phase::Click) {
        event.Accept();
        OnPointerClick(Tap{event.pressPosition, event.position});
    }
}

void Game::OnPointerClick(const Tap& tap) {
    // Each axis is checked separately and the limit itself is allowed: a move of 100 pixels is
    // still a tap, 101 is a swipe. Taps after the end of the attempt or during a pause are dropped
    // without a penalty.
    if (std::abs(tap.pressPosition.x - tap.position.x) > kSwipePixels ||
        std::abs(tap.pressPosition.y - tap.position.y) > kSwipePixels || gameOver || gamePaused)
        return;
    // The bars are tested before the differences, so a tap on one neither finds a difference nor
    // costs a star.
    if (FindElementByClick(Node::Find("CanvasGuiTop"), tap, "center", "top") ||
        FindElementByClick(Node::Find("CanvasGuiBot"), tap, "center", "bottom"))
        return;
    // Picture A's list is searched first and the first rectangle containing the press wins. A
    // difference already found still counts as a hit here: SuccessClick ignores it, and the tap
    // does not fall through to WrongClick.
    Node* hit = nullptr;
    for (const auto* list : {&diffA, &diffB}) {
        for (const WeakRef<Node>& element : *list)
            if ((hit = FindElementByClick(element.Get(), tap, "", ""))) break;
        if (hit) break;
    }
    if (hit) {
        SuccessClick(hit);
        if (_foundDiff >= _diffCount) Win();
    } else {
        WrongClick(tap);
    }
}

// Returns go when the press lies inside its rectangle on screen, otherwise nullptr. The two
// position words say which point of the rectangle the world position is: empty words mean the
// lower-left corner, "center" the horizontal middle, and "top" or "bottom" the upper edge.
Node* Game::FindElementByClick(Node* go, const Tap& tap, std::string_view positionHor,
                               std::string_view positionVert) {
    Node* main = Node::Find("CanvasMain");
    if (!go || !main) return nullptr;
    main->WorldRect();  // lays the canvas out, so its scale is this frame's
    // A difference on a zoomed picture is enlarged with it: the tap is judged against the
    // rectangle the player sees, the same point of the photograph as at 1x.
    PictureZoom* zoom = PictureZoom::Instance.Get();
    float z = zoom ? zoom->ScaleOf(go) : 1;
    // Canvas units become pixels through the canvas scale, multiplied by the zoom of the picture
    // that holds the element.
    float sx = main->rect.localScale.x * z, sy = main->rect.localScale.y * z;
    Vec2 p = go->WorldPosition();
    Vec2 size = go->RectSize();
    float left = p.x, bottom = p.y;
    // For a bar at (540, 1920) measuring 1080 by 120 at scale 1, left becomes 540 - 540 = 0 and
    // bottom 1920 - 120 = 1800.
    if (positionHor == "center") left = p.x - sx * size.x / 2;
    // The bottom bar's rectangle hangs down from its position as the top bar's does.
    if (positionVert == "top" || positionVert == "bottom") bottom = p.y - sy * size.y;
    Vec2 press = tap.pressPosition;
    // The comparisons are strict, so a press exactly on an edge is outside.
    bool inside = left < press.x && press.x < left + sx * size.x && bottom < press.y &&
                  press.y < bottom + sy * size.y;
    return inside ? go : nullptr;
}

// Counts a difference once, whichever picture was tapped. The clicked flag is set on the overlay
// and its partner, so a later tap on either side returns at the check above the counter.
void Game::SuccessClick(Node* diff) {
    Diff* marker = diff->Get<Diff>();
    if (!marker || marker->clicked) return;
    ++_foundDiff;
    SetLabel(_diffText, std::to_string(_foundDiff) + "/" + std::to_string(_diffCount));
    marker->clicked = true;
    Node* partner = GetMirrorObject(diff);
    if (Diff* other = partner ? partner->Get<Diff>() : nullptr) other->clicked = true;
    MarkSuccessClick(diff);
    if (partner) MarkSuccessClick(partner);
    if (qm::Sound* s = sound()) s->PlaySound(s->SuccessSound);
}

// Works in both directions by name: "Diff3" leads to "Diff3(Clone)" and back. Overlay names must
// therefore stay unique in the scene.
Node* Game::GetMirrorObject(Node* go) {
    const std::string& name = go->Name();
    if (name.find("(Clone)") != std::string::npos) return Node::Find(WithoutClone(name));
    return Node::Find(name + "(Clone)");
}

// The mark becomes a child of the overlay and takes its size, so it moves and scales with the
// picture.
void Game::MarkSuccessClick(Node* canvas) {
    Node* mark = Node::Create("success", canvas);
    mark->SetLayer("UI");
    auto* image = mark->Add<Image>();
    image->sprite = Resources::LoadSprite("Sprites/success");
    image->type = Image::Type::Sliced;
    image->raycastTarget = false;
    mark->rect.localScale = {1, 1, 0};
    mark->rect.sizeDelta = canvas->RectSize();
    mark->rect.anchoredPosition = {0, 0};
}

void Game::WrongClick(const Tap& tap) {
    // From the first wrong tap on, Restart and ClickLevelsMap each cost a life.
    _restartCostLife = true;
    Node* half;
    // Picture A is the left half of a wide screen and the upper half of an upright one; y grows
    // upwards, hence the >= comparison.
    if (IfScreenHorizont())
        half = tap.position.x < Screen::Width() / 2 ? canvasA.Get() : canvasB.Get();
    else
        half = tap.position.y >= Screen::Height() / 2 ? canvasA.Get() : canvasB.Get();
    if (qm::Sound* s = sound()) s->PlaySound(s->WrongSound);
    if (half) {
        // While zoomed the mark is placed where the tap's point of the photograph is at 1x;
        // the zoom carries it there with the picture.
        Tap placed = tap;
        if (PictureZoom* zoom = PictureZoom::Instance.Get())
            placed.position = zoom->AtOneX(half, tap.position);
        Node* mark = MarkWrongClick(half, placed);
        StartTask(RemoveAfterSeconds(mark, kWrongMarkSeconds));
    }
    // With three stars at the start, three wrong taps bring the count to 0 and the fourth ends the
    // attempt.
    if (_earnedStars > 0)
        --_earnedStars;
    else
        GameOver();
    SetLabel(_starText, std::to_string(_earnedStars));
}

Node* Game::MarkWrongClick(Node* canvas, const Tap& tap) {
    Node* mark = Node::Create("wrong", canvas);
    mark->SetLayer("UI");
    auto* image = mark->Add<Image>();
    image->sprite = Resources::LoadSprite("Sprites/wrong");
    image->raycastTarget = false;
    mark->rect.anchorMin = mark->rect.anchorMax = {0, 0};
    mark->rect.pivot = {0, 0};
    // The longer side of the screen sets the size, in whole numbers: 1920 gives a mark of 160 and
    // a corner offset of 80.
    int a = IfScreenHorizont() ? Screen::Width() : Screen::Height();
    mark->rect.sizeDelta = {float(a / 12), float(a / 12)};
    // The place is set in screen pixels: the lower-left corner a/24 pixels off the tap.
    Vec2 world{tap.position.x - float(a / 24), tap.position.y - float(a / 24)};
    qm::Rect parent = canvas->WorldRect();
    Vec2 scale = canvas->rect.worldScale;
    // Converts pixels to the parent's units. With the corner at x 920, the parent's left edge at
    // 200 and a scale of 2, the result is (920 - 200) / 2 = 360. A zero scale is replaced by 1 to
    // avoid dividing by zero.
    mark->rect.anchoredPosition = {(world.x - parent.x) / (scale.x != 0 ? scale.x : 1),
                                   (world.y - parent.y) / (scale.y != 0 ? scale.y : 1)};
    return mark;
}

// The node is held weakly because the scene may drop it during the wait.
Task Game::RemoveAfterSeconds(WeakRef<Node> obj, float seconds) {
    co_await WaitSeconds(seconds);
    Destroy(obj);
}

// The parameters are taken by value because the coroutine goes on after its caller has returned;
// references could dangle by then.
Task Game::ShowHideAfterSeconds(WeakRef<Node> obj, bool active, float seconds,
                                AudioClipRef audioClip) {
    co_await WaitSeconds(seconds);
    // The sound setting is read after the wait, so a change made meanwhile takes effect. Without a
    // Sound instance the stored setting decides. A null clip, as LoadGameOver passes, shows the
    // panel silently.
    qm::Sound* s = sound();
    bool soundOn = s ? s->PpSoundDisabled == 0 : Prefs::GetInt("SoundDisabled") == 0;
    if (audioClip && soundOn) Audio::PlayOneShot(audioClip, 1.0f);
    if (obj) obj->SetActive(active);
}

// ---- Level end.

LevelProgress* Game::LevelRecord() {
    // Normal and hard mode are looked up separately, for own levels as well as numbered ones. The
    // result can be null, and both Win and GameOver check it.
    if (const OwnLevel::Chosen* own = OwnLevel::Current()) return own->record(_hardMode);
    return gameManager().GameProgress.GetLevelProgress(startLevelId, _hardMode);
}

// For example, 12.5 gives 12 and 13.5 gives 14. Without a timer the result is 0.
int Game::RoundedTime() const {
    // Halves go to the even neighbour (the default rounding mode).
    return _timer ? static_cast<int>(std::nearbyint(double(_timer->timeLeft))) : 0;
}

void Game::Win() {
    // This flag marks the end of an attempt, won or lost: it blocks further taps and keeps the
    // back button from opening the pause panel.
    gameOver = true;
    qm::Sound* s = sound();
    StartTask(ShowHideAfterSeconds(Panel(kWinPanel), true, kWinPanelDelay,
                                   s ? s->GameWinSound : nullptr));
    // The star picture is chosen now, while the panel is still waiting for its delay. The sprite
    // index is the number of stars left, and an index past the end of the list shows no sprite.
    if (Node* stars =
            Panel(kWinPanel) ? Panel(kWinPanel)->FindChild("CanvasBg/CanvasBot/Stars") : nullptr) {
        std::vector<SpritePtr> sprites = Resources::LoadAllSprites("Sprites/stars");
        if (auto* image = stars->Get<Image>())
            image->sprite =
                _earnedStars < static_cast<int>(sprites.size()) ? sprites[_earnedStars] : nullptr;
    }
    GameProgress& progress = gameManager().GameProgress;
    if (LevelProgress* level = LevelRecord()) {
        float t = _timer ? _timer->timeLeft : 0;
        // A replay with fewer stars leaves the best count as it was, while GameStarsCount holds
        // the result of this attempt. The record is updated before the achievement checks, which
        // read the totals.
        level->LevelStarsCount = std::max(level->LevelStarsCount, _earnedStars);
        level->LevelPlayedCount += 1;
        level->LevelWinCount += 1;
        if (t > level->LevelBestTime) level->LevelBestTime = RoundedTime();
        level->GameWin = true;
        level->GameTimeLeft = RoundedTime();
        level->GameStarsCount = _earnedStars;
    }
    if (const OwnLevel::Chosen* own = OwnLevel::Current()) {
        // Its own record, its own file; no achievement and no next level belong to it.
        own->save();
        if (Node* win = Panel(kWinPanel))
            SetActive(win->FindChild("CanvasBg/CanvasMid/NextIcon"), false);
        return;
    }
    // Achievements, in this order: each one just earned is marked in the record and reported
    // to the game service by the progress owner, once per record.
    GameManager& owner = gameManager();
    // Three stars per level: 99 levels make 297, counted separately for story and hard mode.
    const int all = progress.levelsCount * 3;
    if (progress.FirstLevelWon() && !progress.achFirstLevelCompleted)
        owner.AchFirstLevelCompleted();
    if (progress.CompleteStory() && !progress.achStoreModeCompleted) {
        owner.AchStoreModeCompleted();
        ShowAchievement("Story mode completed", "StoryMode");
    }
    if (progress.CompleteHard() && !progress.achHardModeCompleted) {
        owner.AchHardModeCompleted();
        ShowAchievement("Hard mode completed", "HardMode");
    }
    if (progress.TotalStoryStars() == all && !progress.achStoreModeCompletedAll) {
        owner.AchStoreModeCompletedAll();
        ShowAchievement("You won in Story mode", "StoryModeAll");
    }
    if (progress.TotalHardStars() == all && !progress.achHardModeCompletedAll) {
        owner.AchHardModeCompletedAll();
        ShowAchievement("You won in Hard mode", "HardModeAll");
    }
    // The shared achievement panel may already be open from a step above. Its own image is made
    // transparent and the second panel opens as well.
    if (progress.TotalStoryStars() == all && progress.TotalHardStars() == all &&
        !progress.achAllCompleted) {
        owner.AchAllCompleted();
        if (Node* panel = Panel(kAchievementPanel))
            if (auto* image = panel->Get<Image>()) image->color = Color::Clear();
        SetActive(Panel(kAchievementAllPanel), true);
    }
    // Saved after the achievement steps so that the marks they set are stored with the level's
    // result.
    gameManager().SaveProgress();
    if (!progress.IsLevelUnlocked(startLevelId + 1, _hardMode))
        if (Node* win = Panel(kWinPanel))
            SetActive(win->FindChild("CanvasBg/CanvasMid/NextIcon"), false);
}

// All achievements share one panel. When a single win earns several, each call overwrites the
// title and badge, and the last one remains visible.
void Game::ShowAchievement(const std::string& title, const std::string& badge) {
    Node* panel = Panel(kAchievementPanel);
    if (!panel) return;
    if (Node* label = panel->FindChild("CanvasBg/CanvasTop/TextTop"))
        if (auto* text = label->GetInChildren<qm::Text>(true)) text->text = title;
    if (Node* image = panel->FindChild("CanvasBg/CanvasMid/Image"))
        if (auto* picture = image->Get<Image>())
            picture->sprite = Resources::LoadSprite("Sprites/achievement", badge);
    SetActive(panel, true);
}

void Game::GameOver() {
    gameOver = true;
    qm::Sound* s = sound();
    StartTask(ShowHideAfterSeconds(Panel(kGameOverPanel), true, kGameOverPanelDelay,
                                   s ? s->GameOverSound : nullptr));
    if (LevelProgress* level = LevelRecord()) {
        float t = _timer ? _timer->timeLeft : 0;
        level->LevelPlayedCount += 1;
        level->LevelLoseCount += 1;
        if (t > level->LevelBestTime) level->LevelBestTime = RoundedTime();
        level->GameWin = false;
        level->GameTimeLeft = RoundedTime();
        level->GameStarsCount = _earnedStars;
    }
    if (const OwnLevel::Chosen* own = OwnLevel::Current())
        own->save();
    else
        gameManager().SaveProgress();
    // The time of the loss is kept as text in the preferences, where the next Start reads it,
    // since a reloaded scene begins with fresh fields.
    DateTime now = Clock::Now();
    Prefs::SetString("GameOver", Culture::FormatGeneral(now));
    _ppGameOverDate = now;
}

void Game::LoadGameOver() {
    // With 60 seconds, a loss at 12:00:00 still blocks a start at 12:00:59; at 12:01:00 the
    // comparison is no longer true and play begins.
    if (_ppGameOverDate.AddSeconds(gameOverSecondsRefill) > Clock::Now()) {
        gameOver = true;
        StartTask(ShowHideAfterSeconds(Panel(kGameOverPanel), true, kGameOverPanelDelay, nullptr));
    }
}

void Game::UpdateLostModalAndTime() {
    if (Node* panel = Panel(kGameOverPanel))
        SetActive(panel->FindChild("CanvasBg/CanvasMid/Reload"), true);
}

// The life is charged before the scene is reloaded, and only if this attempt had a wrong tap.
void Game::Restart() {
    if (_restartCostLife) LifeSubtractOrRefill();
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
    RestartLevel();
}

// Charges nothing itself. The stored level number and any own-level choice are left as they are,
// so Start sets up the same level, with a new random choice of differences in normal mode.
void Game::RestartLevel() {
    _leaving = true;
    SceneManager::LoadScene(kGameScene);
}

void Game::NextLevel() {
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
    // Must be stored before the scene loads, because Start takes the level from there. After level
    // 99 the value would be 100, which Start answers by returning to the map.
    Prefs::SetInt("StartLevelId", startLevelId + 1);
    _leaving = true;
    SceneManager::LoadScene(kGameScene);
}

void Game::ClickLevelsMap() {
    if (_restartCostLife) LifeSubtractOrRefill();
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
    LoadLevelsMap();
}

void Game::LifeSubtractOrRefill() { gameManager().GameProgress.LifeSubtractOrRefill(); }

void Game::CloseAchievement() {
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
    SetActive(Panel(kAchievementPanel), false);
}

void Game::CloseAchievementAll() {
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
    SetActive(Panel(kAchievementAllPanel), false);
}

// ---- Pause panel.

void Game::Pause() {
    // A tap on a zoomed picture still waiting to learn whether a double tap follows counts as
    // made before the panel opened.
    if (PictureZoom* zoom = PictureZoom::Instance.Get(); zoom && !gamePaused) zoom->JudgeHeldTap();
    qm::Sound* s = sound();
    if (s) s->PlaySound(s->ClickSound);
    // Flipped only after a held tap has been judged, since OnPointerClick drops taps while this
    // flag is set. Calling Pause again closes the panel.
    gamePaused = !gamePaused;
    Node* panel = Panel(kPausePanel);
    SetActive(panel, gamePaused);
    if (!panel) return;
    if (s) {
        SetActive(panel->FindChild("CanvasBg/CanvasMid/MusicIcon/ImageDisabled"),
                  s->PpMusicDisabled == 1);
        SetActive(panel->FindChild("CanvasBg/CanvasMid/SoundIcon/ImageDisabled"),
                  s->PpSoundDisabled == 1);
    }
    if (!_levelLicense) return;
    auto show = [panel](std::string_view path, const std::string& value) {
        if (Node* n = panel->FindChild(path))
            if (auto* text = n->GetInChildren<qm::Text>(true)) text->text = value;
    };
    show("CanvasBg/Canvas/TextAuthorVal", _levelLicense->author);
    show("CanvasBg/Canvas/TextLicenseVal", _levelLicense->license);
    // An empty or malformed address leaves the site text unchanged; otherwise only the host is
    // shown.
    if (Uri::IsWellFormedAbsolute(_levelLicense->url))
        show("CanvasBg/Canvas/TextSiteVal", Uri::Host(_levelLicense->url));
}

void Game::ClosePause() { SetActive(Panel(kPausePanel), false); }

void Game::ClickMusic() {
    if (qm::Sound* s = sound()) s->ClickMusic();
}

void Game::ClickSfx() {
    if (qm::Sound* s = sound()) s->ClickSfx();
}

}  // namespace qm
