#pragma once
// The main menu's sign-in panel for the game's own service: a player name, a password shown
// as stars, "Sign in" for an existing account and "Create account" for a new one, and
// "Cancel". The game service asks for it when a sign-in needs the player's name and password
// (GameServices::AskForCredentials); the panel answers once, with what was typed or with a
// cancel, then shows "Signing in…" with nothing tappable until the attempt ends, and closes.
// A failed attempt's error shows on the panel the next time it opens. The password is handed
// to the service and cleared from the field at once; it is never logged or stored.
// The card keeps its size where the screen has room and shrinks to fit where it has not.
#include <optional>
#include <string>

#include "platform/base/geometry.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/weak_ref.h"
#include "platform/services/game_services.h"

namespace qm {

class Node;

class SignInPanel final : public Component {
public:
    static void Describe(ComponentType<SignInPanel>& type);

    static constexpr const char* kSigningIn = "Signing in…";
    static constexpr const char* kNoName = "Enter your player name.";
    static constexpr const char* kNoPassword = "Enter your password.";

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Bound to the panel's buttons (Return in the password field signs in).
    void SignIn() { Submit(false); }
    void CreateAccount() { Submit(true); }
    void Cancel();
    void FocusPassword();

    // Opens the panel for one answer (a panel already waiting answers its earlier one with a
    // cancel first).
    void Open(CredentialsAnswer answer);
    bool IsOpen() const;
    bool Submitted() const { return _submitted; }

    WeakRef<Node> panel;          // the panel's node, shown while it asks or signs in
    WeakRef<Node> nameField;      // InputField
    WeakRef<Node> passwordField;  // InputField (Password)
    WeakRef<Node> statusText;     // Text: what went wrong, or "Signing in…"
    WeakRef<Node> buttonSignIn;
    WeakRef<Node> buttonCreate;
    WeakRef<Node> buttonCancel;
    // "Signing in…" in this colour; what went wrong in the status label's own.
    Color progressColor = ColorFromBytes(107, 143, 113, 255);

private:
    void FitCard();
    void Submit(bool createAccount);
    void Answer(std::optional<SignInCredentials> credentials);
    void SetStatus(const std::string& text, bool progress = false);
    void SetControlsTappable(bool on);
    void Close();

    CredentialsAnswer _answer;
    Color _errorColor = Color::White();
    bool _submitted = false;
    bool _registered = false;
    int _failuresAtSubmit = 0;
};

}  // namespace qm
