#pragma once
// The "Your photos" screen, on "YourPhotos" (scene "Game/Scenes/YourPhotos", opened from the
// tile after the last level of the level map): the levels made of the player's own
// photographs with their stars in both modes, each opened in story or hard mode, and the
// making of a new one from a picture the player chooses in the desktop's file dialog, drops
// on the window or names by its path. While a level is made a progress bar runs and the
// screen stays live (the work is off the frame thread); when it is made it opens in the game
// scene; a photograph that cannot give a fair level is refused with the reason.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "photolevels/file_chooser.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/singleton.h"
#include "platform/scene/weak_ref.h"

namespace qm {

class InputField;
class Node;
class PhotoMaking;
class Text;

class YourPhotos final : public Component {
public:
    static inline Singleton<YourPhotos> Instance;
    static void Describe(ComponentType<YourPhotos>& type);

    static constexpr const char* kLevelsMapScene = "Game/Scenes/LevelsMap";

    void Awake() override;
    void Start() override;
    void Update() override;

    // Buttons.
    void Make();    // the path typed into the field
    void Choose();  // the file dialog
    void Cancel();
    void Back();
    // Starts making a level of `photo`; the screen shows its progress.
    void MakeFrom(const std::filesystem::path& photo);
    // The row's buttons call these with the row's level.
    void PlayLevel(const std::string& name, bool hardMode);

    // Parts of the screen, set by the scene.
    WeakRef<Node> canvasMain;
    WeakRef<Node> addCard;
    WeakRef<Node> listCard;
    WeakRef<InputField> pathField;
    WeakRef<Node> buttonChoose;
    WeakRef<Node> buttonMake;
    WeakRef<Node> progress;  // the bar, its text and the cancel button
    WeakRef<Node> progressFill;
    WeakRef<Text> progressText;
    WeakRef<Text> messageText;
    WeakRef<Text> hintText;
    WeakRef<Node> content;  // the list's scrolled content
    WeakRef<Node> rowTemplate;
    WeakRef<Text> emptyText;

    // Readings for tests and the driver.
    bool IsMaking() const { return making_ != nullptr; }
    int Rows() const { return int(rows_.size()); }
    float MakingProgress() const;

private:
    void BuildList();
    void PlaceCards();
    void ShowMessage(const std::string& text);
    void ShowPathEnd();
    void FinishMaking();

    std::shared_ptr<PhotoMaking> making_;
    std::string makingName_;
    std::filesystem::path makingPhoto_;
    FileChooser chooser_;
    std::vector<WeakRef<Node>> rows_;
    bool openHard_ = false;  // the mode a level just made opens in
    int layoutWidth_ = 0, layoutHeight_ = 0;
    bool leaving_ = false;
};

// One row of the list: its level's name and the two buttons that open it.
class PhotoLevelRow final : public Component {
public:
    static void Describe(ComponentType<PhotoLevelRow>& type);
    void PlayStory();
    void PlayHard();
    std::string levelName;
};

}  // namespace qm
