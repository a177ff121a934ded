/*
 * Runs the screen where a player turns a picture into a level and picks made levels to play. A
 * path comes typed, dropped, from the file dialog or from the command line, and all four go
 * through MakeFrom, which refuses a second job while making_ is set. Update polls the job each
 * frame until FinishMaking records the level, rebuilds the list and opens the new level. The
 * buttons of a row reach PlayLevel through Instance, with the level name BuildList gave them. Once
 * leaving_ is set, Update and PlayLevel do nothing more.
 */
#include "photolevels/your_photos.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "audio/sound.h"
#include "photolevels/maker_api.h"
#include "photolevels/photo_levels.h"
#include "photolevels/photo_maker.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/bundle/bundle.h"
#include "platform/input/input.h"
#include "platform/resources/resources.h"
#include "platform/resources/texture.h"
#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr float kRowStep = 330;  // canvas units from one row's top to the next's

// Where the cards sit for one orientation (anchors in the canvas).
struct ScreenLayout {
    Vec2 reference;
    Vec2 addMin, addMax, listMin, listMax;
    float headerBottom;  // the header's lower edge, as a fraction of the height
    // Relative to the header, not the canvas, since ButtonBack is the header's child.
    Vec2 backMin, backMax;
};
// The add card sits above the list: it ends at 0.64 of the height and the list begins at 0.62.
constexpr ScreenLayout kPortrait{{1440, 2960},   {0.04f, 0.64f}, {0.96f, 0.9f},  {0.04f, 0.02f},
                                 {0.96f, 0.62f}, 0.915f,         {0.72f, 0.18f}, {0.97f, 0.82f}};
// The cards stand side by side, parted between 0.43 and 0.45 of the width.
constexpr ScreenLayout kLandscape{{2960, 1440},   {0.02f, 0.04f}, {0.43f, 0.83f}, {0.45f, 0.04f},
                                  {0.98f, 0.83f}, 0.86f,          {0.84f, 0.16f}, {0.985f, 0.84f}};

// Accepts null, so callers can pass a scene reference that was left unset.
void SetActive(Node* node, bool active) {
    if (node) node->SetActive(active);
}

void SetText(Node* parent, std::string_view path, const std::string& value) {
    Node* n = parent ? parent->FindChild(path) : nullptr;
    if (Text* text = n ? n->GetInChildren<Text>(true) : nullptr) text->text = value;
}

// A typed or dropped path as a file: quotes and blanks around it dropped, "~/" for the home
// folder, a file:// address (what some file managers drop) read as the file dialog reads one.
fs::path CleanPath(std::string text) {
    // Blanks go before the quotes, so a quoted path followed by a newline still loses both, while
    // blanks inside the quotes are kept as part of the name. Text of blanks alone gives an empty
    // path, which MakeFrom refuses.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    text.erase(0, first);
    // Only a matching pair is removed, so a name that merely ends in an apostrophe keeps it.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    // A damaged address stays as it was typed, so the message names what was dropped.
    if (std::string path = FileChooser::PathOfFileUri(text); !path.empty()) text = std::move(path);
    // With HOME set to /home/player, "~/a.png" becomes "/home/player/a.png"; substr(1) keeps the
    // slash. Without HOME the text stays as it is.
    if (text.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME")) text = std::string(home) + text.substr(1);
    return fs::path(text);
}

// Any failure gives null, and BuildList then switches the picture off while the row stays usable.
SpritePtr PreviewSprite(const std::string& name, Vec2 pixels) {
    auto bundle = Bundle::Open(PhotoLevels::BundlePath(name));
    if (!bundle) return nullptr;
    const BundleSprite* photo = (*bundle)->FindSprite("level" + std::to_string(kPhotoLevelNumber));
    if (!photo) return nullptr;
    Result<Bitmap> preview =
        (*bundle)->DecodePreview(*photo, int(std::ceil(pixels.x)), int(std::ceil(pixels.y)));
    if (!preview) return nullptr;
    // The size comes from the decoded bitmap, not from the one asked for, so the sprite covers its
    // texture exactly.
    const int w = preview->width, h = preview->height;
    TexturePtr texture = Texture::FromRgba(w, h, std::move(preview->pixels), name);
    return Sprite::Create(std::move(texture), Rect{0, 0, float(w), float(h)}, Vec2{0.5f, 0.5f}, 100,
                          {}, name);
}

void ShowStars(Node* row, const char* path, int stars, const std::vector<SpritePtr>& sprites) {
    Node* n = row->FindChild(path);
    Image* image = n ? n->Get<Image>() : nullptr;
    if (!image) return;
    // A level never won shows no stars, as a level tile does.
    const bool won = stars >= 0 && size_t(stars) < sprites.size();
    // The star count is the index of the sprite: 2 shows sprites[2] and 0 shows sprites[0], while
    // -1 or a count beyond the loaded sprites hides the image.
    image->SetEnabled(won);
    if (won) image->sprite = sprites[size_t(stars)];
}

void PlayClick() {
    if (Sound* s = Sound::Instance.Get()) s->PlaySound(s->ClickSound);
}

}  // namespace

void YourPhotos::Describe(ComponentType<YourPhotos>& type) {
    type.Field("canvasMain", &YourPhotos::canvasMain);
    type.Field("addCard", &YourPhotos::addCard);
    type.Field("listCard", &YourPhotos::listCard);
    type.Field("pathField", &YourPhotos::pathField);
    type.Field("buttonChoose", &YourPhotos::buttonChoose);
    type.Field("buttonMake", &YourPhotos::buttonMake);
    type.Field("progress", &YourPhotos::progress);
    type.Field("progressFill", &YourPhotos::progressFill);
    type.Field("progressText", &YourPhotos::progressText);
    type.Field("messageText", &YourPhotos::messageText);
    type.Field("hintText", &YourPhotos::hintText);
    type.Field("content", &YourPhotos::content);
    type.Field("rowTemplate", &YourPhotos::rowTemplate);
    type.Field("emptyText", &YourPhotos::emptyText);
    type.Reading("making", &YourPhotos::IsMaking);
    type.Reading("rows", &YourPhotos::Rows);
    type.Reading("progress", &YourPhotos::MakingProgress);
    type.Operation("Make", &YourPhotos::Make);
    type.Operation("Choose", &YourPhotos::Choose);
    type.Operation("Cancel", &YourPhotos::Cancel);
    type.Operation("Back", &YourPhotos::Back);
}

void YourPhotos::Awake() { ClaimInstance(Instance, *this); }

void YourPhotos::Start() {
    SetActive(progress.Get(), false);
    ShowMessage("");
    if (!PhotoMaker::Supported()) {
        // The browser build: the list stays, making is for the desktop.
        SetActive(pathField ? pathField->Owner() : nullptr, false);
        SetActive(buttonMake.Get(), false);
        SetActive(buttonChoose.Get(), false);
        if (hintText) hintText->text = PhotoMaker::kDesktopOnly;
    } else {
        SetActive(buttonChoose.Get(), chooser_.Available());
    }
    // Comes after the buttons are shown or hidden, because PlaceCards sizes the make button by
    // whether the choose button is active.
    PlaceCards();
    BuildList();
    openHard_ = Prefs::GetInt("GameMode") == 1;
    // Kept last: MakeFrom hides the buttons and shows the progress bar or a message, which the
    // set-up above would undo.
    if (auto photo = PhotoLevels::TakeLaunchPhoto()) {
        openHard_ = false;  // the command line's level opens in story mode
        MakeFrom(*photo);
    }
}

void YourPhotos::Update() {
    if (leaving_) return;
    // While a level is being made, a press only cancels it; leaving takes another press once the
    // job has ended.
    if (Input::BackPressed()) {
        if (making_)
            Cancel();
        else
            Back();
        return;
    }
    if (layoutWidth_ != Screen::Width() || layoutHeight_ != Screen::Height()) PlaceCards();
    ShowPathEnd();
    if (!making_ && PhotoMaker::Supported()) {
        // Only the first dropped file is tried, even when it turns out not to be a picture.
        for (const std::string& dropped : Input::DroppedFiles()) {
            if (pathField) pathField->SetText(dropped);
            MakeFrom(CleanPath(dropped));
            break;
        }
    }
    // The dialog is polled even while a job runs, but a path that arrives then is not used.
    if (auto chosen = chooser_.Poll(); chosen && !chosen->empty() && !making_) {
        if (pathField) pathField->SetText(*chosen);
        MakeFrom(CleanPath(*chosen));
    } else if (chosen && !chooser_.Available() && buttonChoose && buttonChoose->ActiveSelf()) {
        // The desktop turned the dialog down and has no other.
        SetActive(buttonChoose.Get(), false);
        PlaceCards();
        ShowMessage("The file dialog cannot be shown: type the path instead.");
    }
    // A job started earlier in this same frame already passes here and gets its first progress
    // update.
    if (!making_) return;
    const float shown = MakingProgress();
    // The bar's right anchor is the fraction done, held at 0.02 or more so that a sliver shows
    // from the start.
    if (progressFill) progressFill->rect.anchorMax = {std::clamp(shown, 0.02f, 1.0f), 1};
    if (progressText)
        progressText->text = "Making the level... " + std::to_string(int(shown * 100)) + "%";
    // Checked after the bar is updated, since FinishMaking empties making_.
    if (making_->Done()) FinishMaking();
}

void YourPhotos::ShowPathEnd() {
    // A path wider than the field shows its end, the file's name; the field clips the rest.
    Text* text = pathField ? pathField->textComponent.Get() : nullptr;
    if (!text) return;
    const std::vector<TextLine>& lines = text->Lines();
    // Only the first line is measured; an empty field has no lines and is aligned to the left.
    const bool wider = !lines.empty() && float(lines.front().width) > text->Rect().worldRect.width;
    text->alignment = wider ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft;
}

float YourPhotos::MakingProgress() const { return making_ ? making_->Progress() : 0; }

void YourPhotos::Make() {
    PlayClick();
    // Catches an empty field only; text made of blanks passes and is refused by MakeFrom as an
    // empty path.
    if (!pathField || pathField->Text().empty()) {
        ShowMessage("Type the path of a JPEG or PNG picture first.");
        return;
    }
    MakeFrom(CleanPath(pathField->Text()));
}

void YourPhotos::Choose() {
    PlayClick();
    if (making_ || chooser_.IsOpen()) return;
    if (!chooser_.Open()) ShowMessage("The file dialog cannot be shown: type the path instead.");
}

// Only asks the job to stop. making_ stays set until Update sees the job done, so no other can
// start in between.
void YourPhotos::Cancel() {
    PlayClick();
    if (making_) making_->Cancel();
}

void YourPhotos::Back() {
    PlayClick();
    if (making_) making_->Cancel();  // it ends on its own thread and writes nothing
    // From here Update returns at once, so a job that ends before the scene changes is not picked
    // up by this screen.
    leaving_ = true;
    SceneManager::LoadScene(kLevelsMapScene);
}

void YourPhotos::MakeFrom(const fs::path& photo) {
    if (making_ || !PhotoMaker::Supported()) return;
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    if (photo.empty() || !fs::is_regular_file(photo, ec)) {
        ShowMessage("There is no picture at " + photo.string() + ".");
        return;
    }
    // Also creates the folder, which must exist before PhotoMaker::Start is given a path in it.
    Result<std::string> name = PhotoLevels::NewName(photo);
    if (!name) {
        ShowMessage("The level cannot be kept: " + name.error() + ".");
        return;
    }
    // Fills the field for a command-line photograph; the other ways in have already set it.
    if (pathField && pathField->Text().empty()) pathField->SetText(photo.string());
    Log::Info("Making a level of " + photo.filename().string());
    // Remembered until FinishMaking, frames later, when the text in the field may have been
    // changed.
    makingName_ = *name;
    makingPhoto_ = photo;
    making_ = PhotoMaker::Start(photo, PhotoLevels::BundlePath(makingName_));
    ShowMessage("");
    SetActive(progress.Get(), true);
    // Put back to the start, as the bar may still show where the last job ended.
    if (progressFill) progressFill->rect.anchorMax = {0.02f, 1};
    if (progressText) progressText->text = "Making the level... 0%";
    SetActive(buttonMake.Get(), false);
    SetActive(buttonChoose.Get(), false);
}

void YourPhotos::FinishMaking() {
    // Emptied first, because PlayLevel below refuses to open anything while making_ is set.
    std::shared_ptr<PhotoMaking> done = std::move(making_);
    SetActive(progress.Get(), false);
    SetActive(buttonMake.Get(), true);
    SetActive(buttonChoose.Get(), chooser_.Available());
    if (!done->Made()) {
        Log::Info("Photo level not made: " + done->Message());
        ShowMessage(done->Cancelled() ? "Cancelled: no level was made." : done->Message());
        return;
    }
    // Must come before BuildList, or the new row would show the bare file name and no proper
    // number.
    PhotoLevels::Add(makingName_, makingPhoto_);
    Log::Info("Photo level made: " + makingName_);
    BuildList();
    // If the level cannot be opened, the screen stays with the reason shown and the new row
    // already in the list.
    PlayLevel(makingName_, openHard_);
}

void YourPhotos::PlayLevel(const std::string& name, bool hardMode) {
    if (leaving_) return;
    if (making_) {
        ShowMessage("Wait for the level being made, or cancel it.");
        return;
    }
    Result<void> played = PhotoLevels::Play(name, hardMode);
    if (!played) {
        ShowMessage(played.error());
        return;
    }
    // Set only on success, so a bundle that fails to open leaves the screen working.
    leaving_ = true;
}

// An empty text hides the message's node as well, so no empty box is left behind.
void YourPhotos::ShowMessage(const std::string& text) {
    if (messageText) messageText->text = text;
    SetActive(messageText ? messageText->Owner() : nullptr, !text.empty());
}

void YourPhotos::BuildList() {
    for (WeakRef<Node>& row : rows_)
        Destroy(row);
    rows_.clear();
    if (!rowTemplate || !content) return;
    // The template only serves to be copied. It is hidden before cloning, which is why each row is
    // switched on below.
    SetActive(rowTemplate.Get(), false);
    const std::vector<PhotoLevels::MadeLevel> levels = PhotoLevels::List();
    const std::vector<SpritePtr> stars = Resources::LoadAllSprites("Sprites/stars");
    const Vec2 start = rowTemplate->rect.anchoredPosition;
    for (size_t i = 0; i < levels.size(); ++i) {
        const PhotoLevels::MadeLevel& level = levels[i];
        Node* row = rowTemplate->Clone("Row_" + level.name);
        row->SetActive(true);
        // Rows go downwards from the template's place: with the template at y = -20, the third row
        // (i = 2) sits at -20 - 660 = -680.
        row->rect.anchoredPosition = {start.x, start.y - kRowStep * float(i)};
        SetText(row, "Title", level.title);
        SetText(row, "Number", "P" + std::to_string(std::max(1, level.made)));
        ShowStars(row, "StoryStars", level.story.LevelStarsCount, stars);
        ShowStars(row, "HardStars", level.hard.LevelStarsCount, stars);
        // Both buttons carry the level's name; which one is pressed decides the mode.
        for (const char* button : {"ButtonStory", "ButtonHard"})
            if (Node* b = row->FindChild(button))
                if (auto* target = b->Get<PhotoLevelRow>()) target->levelName = level.name;
        if (Node* picture = row->FindChild("Preview"))
            if (Image* image = picture->Get<Image>()) {
                // Each rebuild opens the bundle of every listed level again to decode its preview
                // at the picture's size.
                image->sprite = PreviewSprite(level.name, picture->WorldRect().Size());
                image->SetEnabled(image->sprite != nullptr);
            }
        rows_.emplace_back(row);
    }
    // Three rows give 3 * 330 + 40 = 1030 units of height to scroll; the width is left as it was.
    content->rect.sizeDelta = {content->rect.sizeDelta.x, kRowStep * float(levels.size()) + 40};
    SetActive(emptyText ? emptyText->Owner() : nullptr, levels.empty());
}

void YourPhotos::PlaceCards() {
    // Remembered so that Update places the cards again only when the screen's size has changed.
    layoutWidth_ = Screen::Width();
    layoutHeight_ = Screen::Height();
    const ScreenLayout& l = Screen::IsLandscape() ? kLandscape : kPortrait;
    if (CanvasScaler* scaler = canvasMain ? canvasMain->Get<CanvasScaler>() : nullptr)
        scaler->referenceResolution = l.reference;
    if (addCard) addCard->rect.SetAnchors(l.addMin, l.addMax);
    if (listCard) listCard->rect.SetAnchors(l.listMin, l.listMax);
    if (Node* header = canvasMain ? canvasMain->FindChild("Header") : nullptr) {
        header->rect.SetAnchors({0, l.headerBottom}, {1, 1});
        if (Node* back = header->FindChild("ButtonBack"))
            back->rect.SetAnchors(l.backMin, l.backMax);
    }
    // Without a file dialog the make button takes the whole line.
    if (buttonMake) {
        const bool dialog = buttonChoose && buttonChoose->ActiveSelf();
        RectTransform& r = buttonMake->rect;
        // Read before the anchors change and put back afterwards, so only the left edge moves: 20
        // units right of the middle beside the choose button, or 60 from the card's left side
        // without it.
        const Vec2 low = r.OffsetMin(), high = r.OffsetMax();
        r.SetAnchors({dialog ? 0.5f : 0.0f, 1}, {1, 1});
        r.SetOffsetMin({dialog ? 20.0f : 60.0f, low.y});
        r.SetOffsetMax(high);
    }
}

// ---- A row of the list.

void PhotoLevelRow::Describe(ComponentType<PhotoLevelRow>& type) {
    type.Field("levelName", &PhotoLevelRow::levelName);
    type.Operation("PlayStory", &PhotoLevelRow::PlayStory);
    type.Operation("PlayHard", &PhotoLevelRow::PlayHard);
}

void PhotoLevelRow::PlayStory() {
    PlayClick();
    // The press does nothing when no screen has claimed Instance; PlayLevel itself refuses while a
    // level is being made.
    if (YourPhotos* screen = YourPhotos::Instance.Get()) screen->PlayLevel(levelName, false);
}

void PhotoLevelRow::PlayHard() {
    PlayClick();
    if (YourPhotos* screen = YourPhotos::Instance.Get()) screen->PlayLevel(levelName, true);
}

}  // namespace qm
