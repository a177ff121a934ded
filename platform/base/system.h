#pragma once
// What the game asks of the device beyond the screen: the browser, quitting, screen sleep,
// and where the player's data lives.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qm::System {
// Opens a web address in the browser without a shell (xdg-open via posix_spawn). Only http(s)
// addresses that are well-formed are opened; returns false otherwise.
bool OpenUrl(std::string_view url);
// Replaces the browser (tests, the scripted driver): OpenUrl hands each accepted address to
// `opener` instead. An empty function restores the browser.
void SetUrlOpener(std::function<void(const std::string& url)> opener);
// Asks the main loop to stop after the current frame.
void Quit();
bool QuitRequested();
void ClearQuit();
// Keeps the screen awake while the game runs.
void SetScreenSleep(bool allowed);
bool ScreenSleepAllowed();
// The renderer's way to apply the setting (SDL_DisableScreenSaver); called at once with the
// current value and then on every SetScreenSleep.
void SetScreenSleepHook(std::function<void(bool allowed)> hook);
// The player's data folder: --data-dir, else $XDG_DATA_HOME/quillmoss, else
// ~/.local/share/quillmoss.
std::filesystem::path DataDir();
void SetDataDir(std::filesystem::path dir);
// Where downloads are kept (the content bundle cache): "cache" in the data folder when
// --data-dir gave one, else $XDG_CACHE_HOME/quillmoss, else ~/.cache/quillmoss.
std::filesystem::path CacheDir();
}  // namespace qm::System
