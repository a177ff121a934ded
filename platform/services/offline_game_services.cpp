/*
 * Stores each request as a closure in pending_ and runs the closures from Update, so a completion
 * is not called from inside the request that was given it.
 */
#include "platform/services/offline_game_services.h"

#include <string>
#include <utility>

namespace qm {

void OfflineGameServices::SignIn(SignInDone done) {
    pending_.push_back([done = std::move(done)] {
        if (done) done(false, std::string(SignInError));
    });
}

void OfflineGameServices::OpenSavedGame(std::string_view name, OpenDone done) {
    // The name arrives as a view, so it is copied into the stored SavedGame; the caller's buffer
    // may be gone by the time Update runs.
    pending_.push_back([done = std::move(done), game = SavedGame{.name = std::string(name)}] {
        if (done) done(ServiceStatus::AuthenticationError, game);
    });
}

void OfflineGameServices::ReadSavedGame(const SavedGame&, ReadDone done) {
    pending_.push_back([done = std::move(done)] {
        if (done) done(ServiceStatus::AuthenticationError, {});
    });
}

void OfflineGameServices::CommitSavedGame(const SavedGame& game, std::vector<uint8_t>,
                                          const SavedGameUpdate&, CommitDone done) {
    pending_.push_back([done = std::move(done), game] {
        if (done) done(ServiceStatus::AuthenticationError, game);
    });
}

void OfflineGameServices::ReportProgress(std::string_view, double, ReportDone done) {
    pending_.push_back([done = std::move(done)] {
        if (done) done(false);
    });
}

void OfflineGameServices::Update() {
    // Completions may ask again; those run at the next Update.
    std::vector<std::function<void()>> due = std::move(pending_);
    pending_.clear();
    // Runs in request order over the local list: a completion that makes a new request pushes to
    // pending_, and growing the vector being iterated would invalidate this loop.
    for (auto& completion : due)
        completion();
}

}  // namespace qm
