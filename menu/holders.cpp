// The scene's holders: Modal, Dialog, DontDestroyObj, DebugConsole.
#include "menu/debug_console.h"
#include "menu/dialog.h"
#include "menu/modal.h"
#include "platform/input/input.h"
#include "platform/resources/texture.h"
#include "platform/scene/registry.h"
#include "platform/scene/time.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

namespace qm {

void Modal::Describe(ComponentType<Modal>& type) {
    type.Order(Order::Early);  // reached by the other controllers' Awake and Start
    type.Field("canvasGameOver", &Modal::canvasGameOver);
    type.Field("canvasWin", &Modal::canvasWin);
    type.Field("canvasPaused", &Modal::canvasPaused);
    type.Field("canvasProfile", &Modal::canvasProfile);
    type.Field("achievement", &Modal::achievement);
    type.Field("achievementAll", &Modal::achievementAll);
}

void Modal::Awake() { ClaimInstance(Instance, *this); }

// Fills the profile panel by node path, starting from "Modals"; a missing node or label skips just
// its own part. The name and picture are written only when signed in, so signed out they keep what
// they showed, while the star total is written in both cases.
void Modal::LoadProfileModal() {
    Node* modals = Node::Find("Modals");
    if (!modals) return;
    qm::GameManager& gm = GameManager();
    const std::string mid = "CanvasProfile/CanvasBg/CanvasMid/";
    if (gm.Authenticated()) {
        if (Node* name = modals->FindChild(mid + "TextPlayerName"))
            if (Text* label = name->Get<Text>()) label->text = gm.UserName;
        const PlayerPicture* picture = gm.Avatar;
        Node* face = modals->FindChild(mid + "ImagePlayer/ProfileButton/SpriteMask/SpriteFace");
        Image* image = face ? face->Get<Image>() : nullptr;
        if (picture && image)
            if (SpritePtr sprite = PictureSprite(*picture)) image->sprite = std::move(sprite);
    }
    if (Node* stars = modals->FindChild(mid + "StarsTotal/StarsLocalSave"))
        if (Text* label = stars->Get<Text>())
            label->text = std::to_string(gm.GameProgress.TotalStars());
}

// Returns null for a picture whose data does not match its size, so callers must test the result.
// A 64 x 64 picture needs exactly 16384 values, four per pixel.
SpritePtr Modal::PictureSprite(const PlayerPicture& picture) {
    // The signs are checked before the casts, since a negative size would turn into a huge
    // unsigned one. The sides are widened before multiplying because 40000 x 40000 x 4 does not
    // fit an int.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
        return nullptr;
    TexturePtr texture = Texture::FromRgba(picture.width, picture.height, picture.rgba, "avatar");
    return Sprite::Create(std::move(texture),
                          qm::Rect{0, 0, float(picture.width), float(picture.height)},
                          Vec2{0.5f, 0.5f}, 100, {}, "avatar");
}

void Dialog::Describe(ComponentType<Dialog>& type) {
    type.Order(Order::Early);
    type.Field("dialogNoInternet", &Dialog::dialogNoInternet);
    type.Field("dialogNeedDownload", &Dialog::dialogNeedDownload);
}

void Dialog::Awake() { ClaimInstance(Instance, *this); }

void DebugConsole::Describe(ComponentType<DebugConsole>& type) {
    type.Field("ConsoleBoard", &DebugConsole::ConsoleBoard);
    type.Field("CommandLine", &DebugConsole::CommandLine);
    type.Operation("EnterCommand", &DebugConsole::EnterCommand);
}

void DebugConsole::Update() {
    // While the field has the focus it takes Return itself (its submit binding calls
    // EnterCommand); otherwise the key reaches here.
    if (Input::KeyDown(KeyCode::Return)) EnterCommand();
}

// The input field and Update can both call this for one key press. The frame stamp turns the
// second call away; without it that call would echo the field just emptied, as a blank line.
void DebugConsole::EnterCommand() {
    if (_enteredFrame == Time::FrameCount()) return;
    _enteredFrame = Time::FrameCount();
    InputField* field = CommandLine ? CommandLine->Get<InputField>() : nullptr;
    if (!field) return;
    // The text has to be echoed before the field is cleared, as the field is its only source here.
    ShowCommand(field->Text());
    field->SetText("");
    field->ActivateInputField();
}

void DebugConsole::ShowCommand(std::string command) {
    Text* board = ConsoleBoard ? ConsoleBoard->Get<Text>() : nullptr;
    if (!board) return;
    // The break goes before the command, so entering "a" and "b" on an empty board gives
    // "\r\na\r\nb".
    board->text = board->text + "\r\n" + command;
}

}  // namespace qm
