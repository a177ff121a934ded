/*
 * Turns the data fields of a level tile into what it shows: number, star sprite, frame and one of
 * two kinds of lock. UpdateCanvas and Awake push the fields through the same four steps, whose
 * order matters because the star and lock steps both switch the star image. A tap hands the
 * level's id and time to the game scene through Prefs.
 */
#include "levelmap/canvas_level.h"

#include <string>
#include <vector>

#include "audio/sound.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/resources/resources.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace qm {

namespace {

void Show(const WeakRef<Node>& node, bool shown) {
    if (node) node->SetActive(shown);
}

}  // namespace

void CanvasLevel::Describe(ComponentType<CanvasLevel>& type) {
    type.Field("stars", &CanvasLevel::stars);
    type.Field("canvasLocked", &CanvasLevel::canvasLocked);
    type.Field("CanvasLockedStar", &CanvasLevel::CanvasLockedStar);
    type.Field("starsToUnlock", &CanvasLevel::starsToUnlock);
    type.Field("levelNumberBg", &CanvasLevel::levelNumberBg);
    type.Field("levelText", &CanvasLevel::levelText);
    type.Field("isLocked", &CanvasLevel::isLocked);
    type.Field("starsCount", &CanvasLevel::starsCount);
    type.Field("starsToUnlockCount", &CanvasLevel::starsToUnlockCount);
    type.Field("levelId", &CanvasLevel::levelId);
    type.Field("levelTime", &CanvasLevel::levelTime);
    type.Operation("SelectLevel", &CanvasLevel::SelectLevel);
}

qm::Sound* CanvasLevel::sound() { return Sound::Instance.Get(); }

void CanvasLevel::Awake() {
    if (!levelText) {
        Log::Error("You must assign a text component!");
        SetEnabled(false);
        return;
    }
    UpdateText(levelId);
    if (!stars) {
        Log::Error("You must assign a stars component!");
        SetEnabled(false);
        return;
    }
    UpdateStars(starsCount);
    UpdateLock(isLocked);
    UpdateStarsToUnlock(starsToUnlockCount);
}

void CanvasLevel::UpdateCanvas() {
    UpdateText(levelId);
    UpdateStars(starsCount);
    // This has to follow UpdateStars, which turns the star image on for a result of 0 to 3; on a
    // locked tile the lock step then hides it again.
    UpdateLock(isLocked);
    UpdateStarsToUnlock(starsToUnlockCount);
}

void CanvasLevel::UpdateText(int value) {
    if (levelText) levelText->text = std::to_string(value);
}

void CanvasLevel::UpdateStars(int value) {
    if (!stars) return;
    std::vector<SpritePtr> sprites = Resources::LoadAllSprites("Sprites/stars");
    // The value is also the index into the star sprites, so 2 picks the third one. The -1 of a
    // level without a result hides the image instead.
    if (value < 0 || value > 3) {
        stars->SetEnabled(false);
        return;
    }
    stars->SetEnabled(true);
    if (size_t(value) < sprites.size()) stars->sprite = sprites[size_t(value)];
}

void CanvasLevel::UpdateLock(bool locked) {
    std::vector<SpritePtr> frames = Resources::LoadAllSprites("Sprites/level");
    Image* frame = Owner()->Get<Image>();
    const size_t pick = locked ? 1 : 0;
    if (frame && pick < frames.size()) frame->sprite = frames[pick];
    if (locked) {
        // The plain lock and the lock with a star count exclude each other: a count of 0 shows
        // this one, while 1 or more leaves it hidden and UpdateStarsToUnlock shows the other. The
        // count comes from the field, so it must be set before this call.
        Show(canvasLocked, starsToUnlockCount < 1);
        Show(levelNumberBg, false);
        if (stars) stars->SetEnabled(false);
    } else {
        Show(canvasLocked, false);
        Show(levelNumberBg, true);
        if (stars) stars->SetEnabled(starsCount >= 0);
    }
}

void CanvasLevel::UpdateStarsToUnlock(int count) {
    const bool shown = count >= 1 && isLocked;
    Show(CanvasLockedStar, shown);
    Show(starsToUnlock, shown);
    if (!shown) return;
    if (Text* label = starsToUnlock->GetInChildren<Text>(true)) label->text = std::to_string(count);
}

void CanvasLevel::SelectLevel() {
    if (isLocked) return;
    if (qm::Sound* s = sound()) s->PlaySound(s->ClickSound);
    // Both values are stored before the scene change. The level map also reads "StartLevelId" when
    // it starts, to scroll back to the tile last played.
    Prefs::SetInt("StartLevelId", levelId);
    Prefs::SetFloat("StartLevelTime", levelTime);
    SceneManager::LoadScene(kGameScene);
}

}  // namespace qm
