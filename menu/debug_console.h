#pragma once
// An on-screen console: each line typed into its input field and entered (Return or the
// keypad's Enter) is echoed onto its board. It interprets nothing.
#include <cstdint>
#include <string>

#include "platform/scene/component.h"

namespace qm {

class DebugConsole final : public Component {
public:
    static void Describe(ComponentType<DebugConsole>& type);

    void Update() override;

    // Echoes the input field's text, then empties the field and gives it the focus again.
    void EnterCommand();
    // The board's text becomes its text before, "\r\n", then `command`.
    void ShowCommand(std::string command);

    WeakRef<Node> ConsoleBoard;  // with a text label
    WeakRef<Node> CommandLine;   // with a one-line text field

private:
    std::int64_t _enteredFrame = -1;  // Return seen by the field and by Update: one echo
};

}  // namespace qm
