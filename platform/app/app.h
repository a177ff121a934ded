#pragma once
// The application: what `quillmoss` does with its options. Sets the data and assets folders,
// the culture and the preferences store, then runs the game in a window, headless, or a
// script through the driver. Returns the process exit code.
#include <filesystem>
#include <string>

#include "platform/app/options.h"

namespace qm {

// The scene the game starts in when --scene is not given: build position 0 when the build
// list has scenes, else the development showcase.
inline constexpr const char* kShowcaseScene = "Dev/Scenes/Showcase";

// The preferences file inside the data folder.
inline constexpr const char* kPrefsFileName = "prefs.json";

// The content server base URL given by --content-url or $QM_CONTENT_URL ("" when none); the
// content code reads it to override its built-in address.
const std::string& ContentUrlOverride();
// The connection type given by --network ("none", "mobile", "wifi"; "" when none); the
// network probe reads it to override what the device reports.
const std::string& NetworkOverride();
void SetNetworkOverride(std::string type);
void SetContentUrlOverride(std::string url);

// The game service's base URL: the build's services URL, else the content server's.
std::string ServicesUrl();
// Installs the client of our own service at `url`, its token and saved-game copy in `dataDir`.
void InstallGameServices(const std::string& url, const std::filesystem::path& dataDir);

int RunApp(const Options& options);

}  // namespace qm
