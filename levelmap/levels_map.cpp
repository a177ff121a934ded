/*
 * Builds the level map by cloning the scene's "Level_1" tile once for each further level, filling
 * every tile from the progress record and laying them out in lines that scroll sideways in
 * landscape and up and down in portrait. Start creates the tiles, places them, scrolls to the last
 * level started and decodes the pictures near the view. Update then handles the back button, lays
 * out again after a size change and decodes or drops pictures as tiles come and go. Once _leaving
 * is set, Update does nothing more while the next scene loads.
 */
#include "levelmap/levels_map.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/sound.h"
#include "content/load_level_bundles.h"
#include "data/game_manager.h"
#include "game/level_bundle.h"
#include "levelmap/canvas_level.h"
#include "menu/modal.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/input/input.h"
#include "platform/resources/resources.h"
#include "platform/resources/texture.h"
#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/ui/image.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace qm {

namespace {

struct Anchors {
    Vec2 min, max;
};

// The menu's places for one orientation (landscape, portrait).
struct MenuLayout {
    Vec2 referenceResolution;
    Anchors scrollView, canvasMenu, buttonBack, buttonAchievement, totalStarsCanvas;
    Vec2 storyMode, hardMode, storyModeAll, hardModeAll;  // badges of the achievements panel
};

// The scroll view and the menu strip share the screen without overlapping: they meet at 0.865 of
// the width here, and at 0.135 of the height in portrait. A change to one edge needs the same
// change to the other.
constexpr MenuLayout kLandscape{
    {2960, 1440},        {{0, 0}, {0.865f, 1}},  {{0.865f, 0.05f}, {1, 0.95f}},
    {{0, 0}, {1, 0.2f}}, {{0, 0.6f}, {1, 0.8f}}, {{0, 0.875f}, {1, 1}},
    {500, -100},         {-500, -100},           {500, 100},
    {-532, 100}};
constexpr MenuLayout kPortrait{{1440, 2960},
                               {{0, 0.135f}, {1, 1}},
                               {{0.05f, 0}, {0.95f, 0.135f}},
                               {{0.8f, 0}, {1, 1}},
                               {{0.36f, 0}, {0.56f, 1}},
                               {{0, 0}, {0.325f, 1}},
                               {500, -150},
                               {-500, -150},
                               {500, 400},
                               {-532, 400}};

void SetAnchors(const WeakRef<Node>& node, const Anchors& a) {
    if (node) node->rect.SetAnchors(a.min, a.max);
}

void PlaceBadge(Node* panel, const char* name, Vec2 position) {
    if (Node* badge = panel ? panel->FindChild(name) : nullptr)
        badge->rect.anchoredPosition = position;
}

// The level picture sits on the tile's "Image" child. The Image on the tile itself is the frame
// that CanvasLevel::UpdateLock changes, so the two must not be confused.
Image* PictureOf(const WeakRef<Node>& tile) {
    Node* picture = tile ? tile->FindChild("Image") : nullptr;
    return picture ? picture->Get<Image>() : nullptr;
}

}  // namespace

void LevelsMap::Describe(ComponentType<LevelsMap>& type) {
    type.Field("totalStarsCanvas", &LevelsMap::totalStarsCanvas);
    type.Field("achievement", &LevelsMap::achievement);
    type.Field("buttonBack", &LevelsMap::buttonBack);
    type.Field("buttonAchievement", &LevelsMap::buttonAchievement);
    type.Field("canvasMenu", &LevelsMap::canvasMenu);
    type.Field("scrollView", &LevelsMap::scrollView);
    type.Field("levelsRows", &LevelsMap::levelsRows);
    type.Reading("picturesHeld", &LevelsMap::PicturesHeld);
    type.Reading("picturesDecoded", &LevelsMap::PicturesDecoded);
    type.Operation("Menu", &LevelsMap::Menu);
    type.Operation("OpenAchievement", &LevelsMap::OpenAchievement);
    type.Operation("CloseAchievement", &LevelsMap::CloseAchievement);
}

GameManager& LevelsMap::gameManager() { return GameManager::Instance(); }
// These singletons can be absent, so callers test the pointer; the progress data comes as a
// reference and needs no test.
qm::LoadLevelBundles* LevelsMap::loadLevelBundles() { return LoadLevelBundles::Instance.Get(); }
qm::Sound* LevelsMap::sound() { return Sound::Instance.Get(); }
qm::Modal* LevelsMap::modal() { return Modal::Instance.Get(); }

void LevelsMap::PlayClick() {
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
}

void LevelsMap::Awake() { ClaimInstance(Instance, *this); }

// The quotient is in single precision and the bound in double, so exactly 2200 by 1000 gives
// 2.20000005 and counts as above. If the sides are passed the other way round, the ratio is below
// 1 and the answer is false.
bool LevelsMap::RatioAbove22(int longSide, int shortSide) {
    if (shortSide <= 0) return false;
    const float ratio = float(longSide) / float(shortSide);
    return double(ratio) > 2.2;
}

float LevelsMap::ScrollOffset(int id, float rows) {
    if (rows <= 0) return 0;
    const float line = std::ceil(float(id) / rows);
    return line > 4 ? (line - 4) * kScrollStep : 0;
}

void LevelsMap::Start() {
    _resolution = {float(Screen::Width()), float(Screen::Height())};
    _canvasMain = Node::Find("CanvasMain");
    _content = Node::Find("Content");
    if (totalStarsCanvas) _totalStarsText = totalStarsCanvas->GetInChildren<Text>(true);

    // Mode 1 selects the hard progress, here and in LoadLevelGrid; any other value means story.
    const bool hard = Prefs::GetInt("GameMode") == 1;
    if (hard && _canvasMain) {
        Node* bg = _canvasMain->FindChild("CanvasBg");
        if (Image* image = bg ? bg->Get<Image>() : nullptr) image->color = Color{1, 0, 0, 1};
    }

    // The tiles must exist before RecalcContent, which places them. Without a level bundle this
    // call has already asked for the main menu, and the rest of the start is skipped.
    LoadLevelGrid();
    if (_leaving) return;
    RecalcContent();

    // This comes after RecalcContent, which puts the content back to zero and would undo the
    // offset. Later lines lie to the right in landscape and below in portrait, so the content
    // moves left (negative x) or up (positive y) to show them.
    const float offset = ScrollOffset(Prefs::GetInt("StartLevelId"), levelsRows);
    if (_content)
        _content->rect.anchoredPosition =
            Screen::IsLandscape() ? Vec2{-offset, 0} : Vec2{0, offset};
    // The first frame draws every visible tile with its picture.
    UpdatePictures(-1);
}

void LevelsMap::LoadLevelGrid() {
    const bool hard = Prefs::GetInt("GameMode") == 1;
    const GameProgress& record = gameManager().GameProgress;
    const int total = record.TotalStars();
    if (_totalStarsText) _totalStarsText->text = std::to_string(total);

    Node* first = Node::Find("Level_1");
    CanvasLevel* tile1 = first ? first->Get<CanvasLevel>() : nullptr;
    if (tile1) {
        // A level without a record is shown with no result (-1 stars) and a start time of 0.
        const LevelProgress* level = record.GetLevelProgress(1, hard);
        tile1->levelId = 1;
        tile1->levelTime = level ? level->LevelTime : 0;
        tile1->isLocked = !record.IsLevelUnlocked(1, hard);
        tile1->starsCount = level ? level->LevelStarsCount : -1;
        tile1->UpdateCanvas();
    }

    const Bundle* bundle = LevelBundle::Current();
    if (!bundle) {
        Log::Error("Bundle is null");
        // Set before the scene change so that Start stops after this call and Update leaves the
        // unfinished map alone.
        _leaving = true;
        SceneManager::LoadScene(kMainMenuScene);
        return;
    }
    if (!first || !tile1) return;

    // The three lists grow together and share an index: entry i belongs to level i + 1.
    // UpdatePictures relies on this when it works out which picture to decode.
    _levels.push_back(first);
    _hasPicture.push_back(!tile1->isLocked && bundle->FindSprite("level1"));
    _shown.push_back(false);

    for (int n = 2; n <= record.levelsCount; ++n) {
        Node* clone = first->Clone("Level_" + std::to_string(n));
        CanvasLevel* tile = clone->Get<CanvasLevel>();
        const LevelProgress* level = record.GetLevelProgress(n, hard);
        tile->levelId = n;
        tile->levelTime = level ? level->LevelTime : 0;
        tile->isLocked = !record.IsLevelUnlocked(n, hard);
        // The stars still missing are shown when they are 1 to 9. With 25 required and 20 earned
        // the tile shows 5; with 10 earned the gap of 15 becomes 0, and a locked tile then shows
        // the plain lock. A level without a record gives zero or less, hence also 0.
        const int needed = (level ? level->LevelStarsToUnlock : 0) - total;
        tile->starsToUnlockCount = needed > 0 && needed <= 9 ? needed : 0;
        tile->starsCount = level ? level->LevelStarsCount : -1;
        tile->UpdateCanvas();

        // A locked level counts as having no picture, so UpdatePictures skips it even where the
        // bundle contains one.
        const bool picture = !tile->isLocked && bundle->FindSprite("level" + std::to_string(n));
        // Until its picture is decoded (on coming into view) the image is off.
        if (Image* image = PictureOf(clone)) {
            image->sprite = nullptr;
            image->SetEnabled(false);
        }
        _levels.push_back(clone);
        _hasPicture.push_back(picture);
        _shown.push_back(false);
    }
}

void LevelsMap::RecalcContent() {
    // A scroll made along one axis means nothing along the other, so each new layout goes back to
    // the first line.
    if (_content) _content->rect.anchoredPosition = {0, 0};
    const bool landscape = Screen::IsLandscape();
    SortLevelGrid(landscape ? "h" : "v");
    const MenuLayout& layout = landscape ? kLandscape : kPortrait;
    if (CanvasScaler* scaler = _canvasMain ? _canvasMain->Get<CanvasScaler>() : nullptr)
        scaler->referenceResolution = layout.referenceResolution;
    SetAnchors(scrollView, layout.scrollView);
    SetAnchors(canvasMenu, layout.canvasMenu);
    SetAnchors(buttonBack, layout.buttonBack);
    SetAnchors(buttonAchievement, layout.buttonAchievement);
    SetAnchors(totalStarsCanvas, layout.totalStarsCanvas);
    Node* panel = achievement.Get();
    PlaceBadge(panel, "StoryMode", layout.storyMode);
    PlaceBadge(panel, "HardMode", layout.hardMode);
    PlaceBadge(panel, "StoryModeAll", layout.storyModeAll);
    PlaceBadge(panel, "HardModeAll", layout.hardModeAll);
    // Remembering the size laid out keeps Update from repeating all this in the next frame.
    _resolution = {float(Screen::Width()), float(Screen::Height())};
}

// Here "h" scrolls sideways and "v" up and down. A line runs across the scroll direction and holds
// levelsRows tiles: a column for "h", a row for "v".
void LevelsMap::SortLevelGrid(const std::string& pos) {
    System::SetScreenSleep(false);
    const int width = Screen::Width(), height = Screen::Height();
    if (ScrollRect* scroll = scrollView ? scrollView->Get<ScrollRect>() : nullptr) {
        scroll->vertical = pos == "v";
        scroll->horizontal = pos == "h";
    }
    // A partly filled last line counts in full: 20 levels at 3 to a line make 7 lines. The length
    // is then 7 * 380 + 6 * 50 - 1440 - 480 = 1040. Few lines give a negative value, such as -250
    // for 4.
    const float lines =
        levelsRows > 0 ? std::ceil(float(gameManager().GameProgress.levelsCount) / levelsRows) : 0;
    const float length = lines * 380 + (lines - 1) * 50 - 1440 - 480;
    if (pos == "h") {
        if (_content) _content->rect.sizeDelta = {length, float(height)};
        if (scrollView) {
            scrollView->rect.SetOffsetMin({0, 0});
            // On a long screen the view grows by 50 units across the scroll direction: past its
            // top edge here, past its left edge in portrait. The longer side is passed first in
            // both cases.
            scrollView->rect.SetOffsetMax({0, RatioAbove22(width, height) ? 50.0f : 0.0f});
        }
    } else if (pos == "v") {
        if (_content) _content->rect.sizeDelta = {float(width), length};
        if (scrollView) {
            scrollView->rect.SetOffsetMin({RatioAbove22(height, width) ? -50.0f : 0.0f, 0});
            scrollView->rect.SetOffsetMax({0, 0});
        }
    }

    if (_levels.empty() || !_levels[0]) return;
    // Tile 1 stays where it is and serves as the origin for the others, so repeated layouts do not
    // drift.
    const Vec2 start = _levels[0]->rect.anchoredPosition;
    Vec2 at = start;
    for (size_t k = 1; k < _levels.size(); ++k) {
        // The remainder is the tile's place within its line, and 0 starts a new one. With 3 to a
        // line, k = 3 (level 4) is the first tile of the second line and goes back to tile 1's
        // coordinate across the scroll direction.
        const float r = std::fmod(float(k), levelsRows);
        if (pos == "v") {
            if (r != 0) {
                at.x += kTileStep;
            } else {
                at.y -= kTileStep;
                at.x = start.x;
            }
        } else {
            if (r != 0) {
                at.y -= kTileStep;
            } else {
                at.y = start.y;
                at.x += kTileStep;
            }
        }
        if (_levels[k]) _levels[k]->rect.anchoredPosition = at;
    }
}

void LevelsMap::Update() {
    if (_leaving) return;
    // Handled before any layout or decoding, since the map is about to be left.
    if (Input::BackPressed()) {
        Menu();
        return;
    }
    if (std::abs(_resolution.x - float(Screen::Width())) > 1 ||
        std::abs(_resolution.y - float(Screen::Height())) > 1)
        RecalcContent();
    // This runs after a possible new layout, so distances are measured from the tiles' present
    // places. The limit spreads decoding over several frames while the player scrolls.
    UpdatePictures(kDecodesPerFrame);
}

void LevelsMap::Menu() {
    PlayClick();
    // Stops Update from the next frame on, so a second back press does not ask for the menu again.
    _leaving = true;
    SceneManager::LoadScene(kMainMenuScene);
}

// ---- Tile pictures ----

SpritePtr LevelsMap::DecodePicture(const Bundle& bundle, int level, Vec2 sizePixels) {
    // The bundle names its pictures "level" and the number, the same name LoadLevelGrid looked up
    // when it filled _hasPicture.
    const std::string name = "level" + std::to_string(level);
    const BundleSprite* sprite = bundle.FindSprite(name);
    if (!sprite) return nullptr;
    // The size is rounded up to whole pixels, so a tile 210.3 pixels wide asks for 211 rather than
    // slightly too few.
    Result<Bitmap> preview =
        bundle.DecodePreview(*sprite, int(std::ceil(sizePixels.x)), int(std::ceil(sizePixels.y)));
    if (!preview) {
        Log::Warning("Level picture does not decode: " + name + ": " + preview.error());
        return nullptr;
    }
    ++_decoded;
    // The sprite covers the size that was decoded, which need not be the size asked for.
    const int w = preview->width, h = preview->height;
    TexturePtr texture = Texture::FromRgba(w, h, std::move(preview->pixels), name);
    return Sprite::Create(std::move(texture), qm::Rect{0, 0, float(w), float(h)}, Vec2{0.5f, 0.5f},
                          100, {}, name);
}

int LevelsMap::PicturesHeld() const {
    int held = 0;
    // _shown alone is not enough: it is also set for a picture that failed to decode, so the
    // sprite is checked as well.
    for (size_t i = 0; i < _levels.size(); ++i)
        if (Image* image = _shown[i] ? PictureOf(_levels[i]) : nullptr; image && image->sprite)
            ++held;
    return held;
}

// The budget limits how many pictures this call tries to decode. A negative one sets no limit, as
// Start uses for the first frame; a positive one counts down to 0, after which the remaining tiles
// wait for a later frame. Tiles too far away are dropped whatever is left of it.
void LevelsMap::UpdatePictures(int budget) {
    const Bundle* bundle = LevelBundle::Current();
    if (!bundle || !scrollView || !_content || _levels.empty()) return;
    // Where the view lies in the content's units: the content hangs from the view's upper
    // left corner and the tiles from the content's upper left corner, both by their centres.
    const Vec2 view = scrollView->RectSize();
    const Vec2 scroll = _content->rect.anchoredPosition;
    // The gap between the two limits prevents repeated work. A tile between one and three steps
    // away keeps the state it has, so scrolling a little back and forth does not drop a picture
    // and decode it again.
    const float near = kTileStep;     // decode one line ahead of the view
    const float far = 3 * kTileStep;  // drop beyond three lines
    auto distance = [&](const Node& tile) {
        // In these units x runs from 0 to the view's width and y from 0 down to minus its height.
        // In a view of 1000 by 600, a centre at (1200, -300) is 200 beyond the right edge and
        // level with the view, so its distance is 200; a centre inside gives 0.
        const Vec2 c = tile.rect.anchoredPosition + scroll;  // the tile's centre in the view
        const float dx = c.x < 0 ? -c.x : (c.x > view.x ? c.x - view.x : 0);
        const float dy = c.y > 0 ? c.y : (c.y < -view.y ? -view.y - c.y : 0);
        return std::max(dx, dy);
    };
    for (size_t i = 0; i < _levels.size(); ++i) {
        // Locked levels and levels without a picture in the bundle stay as LoadLevelGrid left
        // them.
        if (!_hasPicture[i] || !_levels[i]) continue;
        Image* image = PictureOf(_levels[i]);
        if (!image) continue;
        const float d = distance(*_levels[i]);
        if (_shown[i] && d > far && i > 0) {
            // Tile 1 keeps its picture: without one it shows the scene's.
            image->sprite = nullptr;
            image->SetEnabled(false);
            // Clearing the mark lets the picture be decoded again when the tile comes back near
            // the view.
            _shown[i] = false;
        } else if (!_shown[i] && d <= near && budget != 0) {
            // A picture that does not decode is not tried again in this visit.
            _shown[i] = true;
            // A failed attempt uses up budget too, since the mark and the count are set before the
            // result is known.
            if (budget > 0) --budget;
            // The picture is decoded for the tile's present size. One already held is not decoded
            // again when a later layout changes that size.
            const Vec2 pixels = image->Owner()->WorldRect().Size();
            if (SpritePtr picture = DecodePicture(*bundle, int(i) + 1, pixels)) {
                image->sprite = std::move(picture);
                image->SetEnabled(true);
            }
        }
    }
}

// ---- Achievements panel ----

void LevelsMap::OpenAchievement() {
    PlayClick();
    const GameProgress& record = gameManager().GameProgress;
    const int n = record.levelsCount;
    const bool story = record.CompleteStory(), hard = record.CompleteHard();
    // Full marks are three stars for each level, so 20 levels need 60. Story and hard stars are
    // counted separately.
    const bool storyAll = record.TotalStoryStars() >= 3 * n;
    const bool hardAll = record.TotalHardStars() >= 3 * n;
    const std::vector<SpritePtr> sprites = Resources::LoadAllSprites("Sprites/achievement");
    // Each name is used twice, for the badge's node in the panel and for its sprite, so the two
    // must match exactly. "All" needs the other four together.
    const std::pair<const char*, bool> badges[] = {{"StoryMode", story},
                                                   {"HardMode", hard},
                                                   {"StoryModeAll", storyAll},
                                                   {"HardModeAll", hardAll},
                                                   {"All", story && hard && storyAll && hardAll}};
    Node* panel = achievement.Get();
    for (const auto& [name, earned] : badges) {
        // A badge not yet earned is left with the image it already has.
        if (!earned || !panel) continue;
        Node* badge = panel->FindChild(name);
        Image* image = badge ? badge->Get<Image>() : nullptr;
        if (!image) continue;
        // Cleared first, so an earned badge whose sprite is not found ends up with none rather
        // than keeping its unearned look.
        image->sprite = nullptr;
        for (const SpritePtr& s : sprites)
            if (s && s->Name() == name) {
                image->sprite = s;
                break;
            }
    }
    // The panel opens after the badges are set, so it appears with the current state. Closing it
    // leaves them as they are, and the next opening works them out again.
    if (panel) panel->SetActive(true);
}

void LevelsMap::CloseAchievement() {
    PlayClick();
    if (achievement) achievement->SetActive(false);
}

}  // namespace qm
