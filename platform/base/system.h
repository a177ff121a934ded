#pragma once
// What the game asks of the device beyond the screen: the browser, quitting, screen sleep,
// and where the player's data lives.
#include <filesystem>
#include <string_view>

namespace qm::System {
// Opens a web address in the browser without a shell (xdg-open via posix_spawn). Only http(s)
// addresses that are well-formed are opened; returns false otherwise.
bool OpenUrl(std::string_view url);
// Asks the main loop to stop after the current frame.
void Quit();
bool QuitRequested();
void ClearQuit();
// Keeps the screen awake while the game runs.
void SetScreenSleep(bool allowed);
// The player's data folder: --data-dir, else $XDG_DATA_HOME/quillmoss, else
// ~/.local/share/quillmoss.
std::filesystem::path DataDir();
void SetDataDir(std::filesystem::path dir);
}  // namespace qm::System
