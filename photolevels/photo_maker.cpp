/*
 * Runs the photo-level module's function on a thread of its own for each job and lets the frame
 * follow it through PhotoMaking. Start keeps one reference to the Work in State and one in the
 * returned handle, so a job outlives a dropped handle. Run writes the result and message before it
 * sets done, and readers check done before touching either; until then the two sides meet only in
 * atomics. Finished threads are joined at the next Start, the others when the run stops.
 */
#include "photolevels/photo_maker.h"

#include <atomic>
#include <utility>
#include <vector>

#include "platform/base/engine.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#endif

namespace qm {

struct PhotoMaking::Work {
    std::string photo, bundle;  // the job points into these
    PhotoMakerJob job;
    std::atomic<bool> done{false};
    int result = kPhotoRefused;  // written before `done`, read after it
    std::string message;
#ifndef __EMSCRIPTEN__
    std::thread thread;
#endif
};

namespace {

#ifndef __EMSCRIPTEN__
// The module is loaded once for the process and kept, as libcurl is.
std::mutex moduleMutex;
PhotoMakerFunction makeLevel = nullptr;

// The lock is held through the whole load, so two jobs starting together load the module once. A
// failure leaves makeLevel null and the next job tries again.
PhotoMakerFunction LoadModule(std::string& error) {
    std::lock_guard lock(moduleMutex);
    if (makeLevel) return makeLevel;
    const std::filesystem::path path = PhotoMaker::ModulePath();
    // RTLD_NOW resolves every symbol here, so a missing one becomes an error message instead of a
    // crash halfway through the work.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = std::string("cannot load ") + kPhotoMakerModule + ": " + (why ? why : "not found");
        return nullptr;
    }
    makeLevel = reinterpret_cast<PhotoMakerFunction>(dlsym(module, kPhotoMakerSymbol));
    if (!makeLevel) {
        dlclose(module);
        error = std::string(kPhotoMakerModule) + " lacks " + kPhotoMakerSymbol;
    }
    return makeLevel;
}

void Run(PhotoMaking::Work& work) {
    std::string error;
    if (PhotoMakerFunction make = LoadModule(error)) {
        work.result = make(&work.job);
        if (work.result == kPhotoRefused) work.message = work.job.error;
    } else {
        work.result = kPhotoRefused;
        work.message = "The level maker is missing from this installation (" + error + ").";
    }
    if (work.result == kPhotoCancelled) work.message = "Cancelled.";
    // Must stay the last step: the release store publishes result and message to whoever sees done
    // with an acquire load.
    work.done.store(true, std::memory_order_release);
}

// The jobs of the run; the run's end cancels and waits for those still going.
struct State {
    std::vector<std::shared_ptr<PhotoMaking::Work>> running;
    void Stop() {
        for (auto& work : running) {
            work->job.cancel.store(true);
            if (work->thread.joinable()) work->thread.join();
        }
        running.clear();
    }
};
State& S() { return Engine::Current().Get<State>(); }

// Joins the threads of the jobs that have ended (each has returned or is about to).
void Reap() {
    auto& running = S().running;
    for (auto it = running.begin(); it != running.end();) {
        if ((*it)->done.load(std::memory_order_acquire)) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = running.erase(it);
        } else {
            ++it;
        }
    }
}
#endif

}  // namespace

float PhotoMaking::Progress() const { return float(work_->job.progress.load()) / 1000.0f; }
bool PhotoMaking::Done() const { return work_->done.load(std::memory_order_acquire); }
bool PhotoMaking::Made() const { return Done() && work_->result == kPhotoMade; }
bool PhotoMaking::Cancelled() const { return Done() && work_->result == kPhotoCancelled; }
// Before the end the caller gets a static empty string, because the job's thread may still be
// writing the real one.
const std::string& PhotoMaking::Message() const {
    static const std::string none;
    return Done() ? work_->message : none;
}
void PhotoMaking::Cancel() { work_->job.cancel.store(true); }

namespace PhotoMaker {

#ifdef __EMSCRIPTEN__
bool Supported() { return false; }

std::shared_ptr<PhotoMaking> Start(const std::filesystem::path&, const std::filesystem::path&) {
    // The job is born finished. Its result keeps the default kPhotoRefused, so Made and Cancelled
    // are false and Message gives the reason.
    auto work = std::make_shared<PhotoMaking::Work>();
    work->message = kDesktopOnly;
    work->done.store(true);
    return std::make_shared<PhotoMaking>(std::move(work));
}

std::filesystem::path ModulePath() { return {}; }
#else
bool Supported() { return true; }

std::shared_ptr<PhotoMaking> Start(const std::filesystem::path& photo,
                                   const std::filesystem::path& bundle) {
    Reap();
    auto work = std::make_shared<PhotoMaking::Work>();
    work->photo = photo.string();
    work->bundle = bundle.string();
    work->job.photoPath = work->photo.c_str();
    work->job.bundlePath = work->bundle.c_str();
    // Started once the job is fully filled in. The raw pointer stays valid because State keeps the
    // Work until this thread is joined; a shared one could make the thread destroy its own handle.
    work->thread = std::thread([raw = work.get()] { Run(*raw); });
    S().running.push_back(work);
    return std::make_shared<PhotoMaking>(std::move(work));
}

std::filesystem::path ModulePath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path beside = self.parent_path() / kPhotoMakerModule;
        if (std::filesystem::exists(beside, ec)) return beside;
    }
#ifdef QM_PHOTO_MAKER_BUILD_DIR
    return std::filesystem::path(QM_PHOTO_MAKER_BUILD_DIR) / kPhotoMakerModule;
#else
    // A bare name without a slash makes dlopen search the system's library paths.
    return kPhotoMakerModule;
#endif
}
#endif

}  // namespace PhotoMaker

}  // namespace qm
