#pragma once
// The desktop's file dialog for choosing a photograph: zenity's file selection when it is
// installed, run without a shell, its answer read from a pipe that the frame polls (nothing
// waits for the player to choose). The browser build has none.
#include <optional>
#include <string>

namespace qm {

class FileChooser {
public:
    FileChooser() = default;
    ~FileChooser();  // closes a dialog still open
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // Whether a dialog can be shown here (zenity is on the PATH).
    static bool Available();
    // Shows the dialog; false when it cannot be started.
    bool Open();
    bool IsOpen() const { return pid_ > 0; }
    // Once the dialog has closed: the chosen file, or an empty text when none was chosen.
    // Nothing while it is still open.
    std::optional<std::string> Poll();

private:
    void Close();
    int pid_ = -1;
    int pipe_ = -1;
    std::string answer_;
};

}  // namespace qm
