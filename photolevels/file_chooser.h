#pragma once
// The desktop's file dialog for choosing a photograph. First the desktop portal's file chooser
// (org.freedesktop.portal.FileChooser on the session bus): the desktop's own dialog, and the
// one a sandboxed game may show. Then zenity's file selection, when it is installed, run
// without a shell. Nothing waits for the player to choose: the frame polls the bus, or the
// pipe zenity answers on. The browser build has none.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class FileChooser {
public:
    enum class Dialog { None, Portal, Zenity };

    FileChooser();
    ~FileChooser();  // closes a dialog still open
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // The dialog this desktop shows: the portal's when its service is on the session bus
    // (running, or started by the bus when asked), else zenity's when it is on the PATH. The
    // bus is asked once for the chooser, with a short time-out.
    Dialog Which();
    bool Available() { return Which() != Dialog::None; }
    // Shows the dialog; false when none can be started.
    bool Open();
    bool IsOpen() const;
    // Once the dialog has closed: the chosen file, or an empty text when none was chosen.
    // Nothing while it is still open. A portal that turns the dialog down hands over to zenity
    // when there is one (Which() then says so).
    std::optional<std::string> Poll();

    // The local path a file: URI names ("file:///home/a/My%20photo.jpg" is
    // "/home/a/My photo.jpg"); empty for any other URI, one with another host, or a damaged one.
    static std::string PathOfFileUri(std::string_view uri);

    struct Portal;

private:
    bool OpenZenity();
    void Close();
    std::unique_ptr<Portal> portal_;
    std::optional<Dialog> which_;
    int pid_ = -1;
    int pipe_ = -1;
    std::string answer_;
};

}  // namespace qm
