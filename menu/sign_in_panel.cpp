/*
 * Holds one sign-in request at a time and turns what is typed into its answer. Awake() registers a
 * prompt with GameServices; a request arrives through it in Open(), which keeps the callback in
 * _answer. SignIn() and CreateAccount() meet in Submit(), which hands over the credentials and
 * sets _submitted; from then on Update() watches GameManager until the attempt is over and closes
 * the panel. A cancel, a newer request and the panel's destruction also go through Answer(), so
 * the callback is neither left waiting nor called twice.
 */
#include "menu/sign_in_panel.h"

#include <algorithm>

#include "audio/sound.h"
#include "data/game_manager.h"
#include "platform/base/math.h"
#include "platform/scene/node.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace qm {

namespace {

// The panel that answers the game service now; a newer one takes over.
WeakRef<SignInPanel>& Current() {
    static WeakRef<SignInPanel> current;
    return current;
}

InputField* FieldOf(const WeakRef<Node>& node) { return node ? node->Get<InputField>() : nullptr; }

// Cuts spaces at both ends and keeps those inside: "  Ann Lee " has its first letter at 2 and its
// last at 8, so 7 characters stay. Text of spaces alone becomes empty.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void PlayClick() {
    if (Sound* s = Sound::Instance.Get()) s->PlaySound(s->ClickSound);
}

}  // namespace

void SignInPanel::Describe(ComponentType<SignInPanel>& type) {
    type.Field("panel", &SignInPanel::panel);
    type.Field("nameField", &SignInPanel::nameField);
    type.Field("passwordField", &SignInPanel::passwordField);
    type.Field("statusText", &SignInPanel::statusText);
    type.Field("buttonSignIn", &SignInPanel::buttonSignIn);
    type.Field("buttonCreate", &SignInPanel::buttonCreate);
    type.Field("buttonCancel", &SignInPanel::buttonCancel);
    type.Field("progressColor", &SignInPanel::progressColor);
    type.Reading("open", &SignInPanel::IsOpen);
    type.Reading("submitted", &SignInPanel::Submitted);
    type.Operation("SignIn", &SignInPanel::SignIn);
    type.Operation("CreateAccount", &SignInPanel::CreateAccount);
    type.Operation("Cancel", &SignInPanel::Cancel);
    type.Operation("FocusPassword", &SignInPanel::FocusPassword);
}

void SignInPanel::Awake() {
    Current() = WeakRef<SignInPanel>(this);
    // The prompt can outlive this panel, so it captures a weak reference and not this.
    WeakRef<SignInPanel> self(this);
    GameServices::SetCredentialsPrompt([self](CredentialsAnswer answer) {
        if (SignInPanel* p = self.Get())
            p->Open(std::move(answer));
        else
            answer(std::nullopt);  // the menu is gone: nobody to ask
    });
    // The label's own colour is saved before SetStatus() first overwrites it with progressColor.
    if (Text* label = statusText ? statusText->Get<Text>() : nullptr) _errorColor = label->color;
    if (panel) panel->SetActive(false);
}

void SignInPanel::OnDestroy() {
    Answer(std::nullopt);
    // A panel destroyed after a newer one took over must not remove the newer one's prompt.
    if (Current().Get() == this || !Current()) {
        GameServices::SetCredentialsPrompt({});
        Current() = nullptr;
    }
}

bool SignInPanel::IsOpen() const { return panel && panel->ActiveSelf(); }

void SignInPanel::Open(CredentialsAnswer answer) {
    // The earlier callback is answered before _answer is overwritten; otherwise its caller would
    // never hear back.
    Answer(std::nullopt);
    _answer = std::move(answer);
    _submitted = false;
    if (panel) panel->SetActive(true);
    SetControlsTappable(true);
    // The name and the status text are kept, so a returning player sees the last error and only
    // the password has to be typed again.
    if (InputField* password = FieldOf(passwordField)) password->SetText("");
    InputField* name = FieldOf(nameField);
    if (name && Trimmed(name->Text()).empty())
        name->ActivateInputField();
    else
        FocusPassword();
}

void SignInPanel::Submit(bool createAccount) {
    if (!_answer || _submitted) return;  // a second quick press, or nothing asked
    PlayClick();
    InputField* name = FieldOf(nameField);
    InputField* password = FieldOf(passwordField);
    const std::string player = name ? Trimmed(name->Text()) : std::string();
    if (player.empty()) {
        SetStatus(kNoName);
        if (name) name->ActivateInputField();
        return;
    }
    if (!password || password->Text().empty()) {
        SetStatus(kNoPassword);
        FocusPassword();
        return;
    }
    SignInCredentials credentials{player, password->Text(), createAccount};
    password->SetText("");
    _submitted = true;
    // The count is taken before the answer goes out, so a failure during the callback is noticed
    // too.
    _failuresAtSubmit = GameManager::Instance().SignInFailures;
    SetStatus(kSigningIn, true);
    SetControlsTappable(false);
    // This comes last because the callback may lead straight back into Open(), whose fresh state
    // nothing here may then overwrite.
    Answer(std::move(credentials));
}

void SignInPanel::Cancel() {
    if (_submitted) return;  // the attempt is under way; it ends by itself
    PlayClick();
    SetStatus("");
    // Closing comes before answering: if the callback opened the panel again, a later Close()
    // would hide it.
    Close();
    Answer(std::nullopt);
}

void SignInPanel::FocusPassword() {
    if (InputField* password = FieldOf(passwordField)) password->ActivateInputField();
}

void SignInPanel::Update() {
    FitCard();
    if (!_submitted) return;
    const GameManager& gm = GameManager::Instance();
    if (gm.Authenticating()) return;
    // The attempt has ended: signed in, or its error waits on the panel for the next try
    // (the menu's sign-in label shows it meanwhile).
    _submitted = false;
    // A changed count means this attempt failed: 2 at submit and 3 now shows the error, while 2
    // and 2 clears the text.
    SetStatus(gm.SignInFailures != _failuresAtSubmit ? gm.LastSignInError : std::string());
    Close();
}

// The card keeps its own size where the screen has room for it and shrinks about its centre
// where it has not (a very wide desktop screen, a short or narrow window), so its fields and
// buttons never leave the screen.
void SignInPanel::FitCard() {
    // The card is taken to be the name field's parent and the room the card's parent, so moving
    // the field deeper in the scene changes what is scaled.
    Node* field = nameField.Get();
    Node* card = field ? field->Parent() : nullptr;
    Node* room = card ? card->Parent() : nullptr;
    if (!room) return;
    constexpr float kMargin = 20;  // canvas units kept free around the card
    const qm::Rect& area = room->rect.rect;
    const Vec2 size = card->rect.sizeDelta;
    if (area.width <= 2 * kMargin || area.height <= 2 * kMargin || size.x <= 0 || size.y <= 0)
        return;
    // The tighter direction decides, and 1 stops any enlarging: a 600 x 500 card in a 1000 x 400
    // room gives min(1, 1.6, 0.72) = 0.72.
    const float fit =
        std::min({1.f, (area.width - 2 * kMargin) / size.x, (area.height - 2 * kMargin) / size.y});
    if (card->rect.localScale.x != fit || card->rect.localScale.y != fit)
        card->rect.localScale = {fit, fit, 1};
}

void SignInPanel::Answer(std::optional<SignInCredentials> credentials) {
    // The callback is moved out before it is called, so a call that comes back here finds nothing
    // to answer, and a new one stored meanwhile survives.
    CredentialsAnswer answer = std::move(_answer);
    _answer = nullptr;
    if (answer) answer(std::move(credentials));
}

void SignInPanel::SetStatus(const std::string& text, bool progress) {
    Text* label = statusText ? statusText->Get<Text>() : nullptr;
    if (!label) return;
    label->text = text;
    label->color = progress ? progressColor : _errorColor;
}

void SignInPanel::SetControlsTappable(bool on) {
    for (const WeakRef<Node>* node :
         {&nameField, &passwordField, &buttonSignIn, &buttonCreate, &buttonCancel})
        if (Selectable* s = *node ? (*node)->Get<Selectable>() : nullptr) s->interactable = on;
}

void SignInPanel::Close() {
    if (InputField* name = FieldOf(nameField)) name->DeactivateInputField();
    if (InputField* password = FieldOf(passwordField)) password->DeactivateInputField();
    if (panel) panel->SetActive(false);
}

}  // namespace qm
