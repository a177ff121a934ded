#pragma once
// Making a level of a photograph, off the frame thread. The work is done by the photo-level
// module (photolevels/maker), which is loaded with dlopen on the first level made: OpenCV and
// the generator are then loaded, never at start-up. The frame only reads the job's progress
// and outcome; nothing here blocks it (a cancelled job finishes on its own thread; the run's
// end waits for what is still running).
//
// The browser build has no module: every job there ends at once with kDesktopOnly.
#include <filesystem>
#include <memory>
#include <string>

#include "photolevels/maker_api.h"

namespace qm {

class PhotoMaking {
public:
    struct Work;
    explicit PhotoMaking(std::shared_ptr<Work> work) : work_(std::move(work)) {}

    float Progress() const;  // 0..1
    bool Done() const;
    bool Made() const;                   // done, and the bundle is in place
    bool Cancelled() const;              // done without a level because Cancel was called
    const std::string& Message() const;  // once done without a level: why, for the player
    void Cancel();

private:
    std::shared_ptr<Work> work_;
};

namespace PhotoMaker {

inline constexpr const char* kDesktopOnly =
    "Levels of your own photographs are made on the desktop version of the game.";

// Whether this build can make levels (false in the browser).
bool Supported();
// Starts making the level of `photo` into `bundle` (its folder must exist).
std::shared_ptr<PhotoMaking> Start(const std::filesystem::path& photo,
                                   const std::filesystem::path& bundle);
// Where the module is looked for: beside the executable, then in the build tree.
std::filesystem::path ModulePath();

}  // namespace PhotoMaker

}  // namespace qm
