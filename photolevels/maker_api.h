#pragma once
// What the game and the photo-level module share: the one function the module exports and the
// job it works on. The module (photolevels/maker, OpenCV and the level generator inside) is
// loaded with dlopen the first time a player makes a level, so the game's start-up never pays
// for OpenCV. Both sides are built from this tree by the same compiler, so the job may hold
// C++ atomics; only the function's name is looked up, with C linkage.
#include <atomic>
#include <cstddef>

namespace qm {

struct PhotoMakerJob {
    const char* photoPath = nullptr;   // the player's JPEG or PNG
    const char* bundlePath = nullptr;  // replaced durably with the level's bundle on success
    // Set by the module as it goes, read by the game: per mille of the work done.
    std::atomic<int> progress{0};
    // Set by the game; the module stops at its next step and writes nothing.
    std::atomic<bool> cancel{false};
    // Why the photograph was refused (one sentence for the player), when the result says so.
    char error[512] = {};
};

// Results of the module's function.
enum PhotoMakerResult : int {
    kPhotoMade = 0,
    kPhotoRefused = 1,  // `error` says why
    kPhotoCancelled = 2,
};

// extern "C" int QmMakePhotoLevel(PhotoMakerJob* job): runs on the caller's thread for the
// whole of the work (seconds); returns a PhotoMakerResult.
using PhotoMakerFunction = int (*)(PhotoMakerJob* job);
inline constexpr const char* kPhotoMakerSymbol = "QmMakePhotoLevel";
// The module's file name, beside the game's executable.
inline constexpr const char* kPhotoMakerModule = "libquillmoss-photolevel.so";

// The level a made bundle holds: its sprites are "level1" and the list "level1d".
inline constexpr int kPhotoLevelNumber = 1;

}  // namespace qm
