#include "platform/app/harness.h"

#include <algorithm>
#include <cmath>

#include "platform/app/app.h"
#include "platform/app/dump.h"
#include "platform/app/image_decoding.h"
#include "platform/app/loop.h"
#include "platform/audio/audio.h"
#include "platform/audio/silent_audio.h"
#include "platform/base/assets.h"
#include "platform/base/engine.h"
#include "platform/base/random.h"
#include "platform/base/system.h"
#include "platform/input/input.h"
#include "platform/resources/resources.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/scene/time.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"
#include "platform/ui/event_system.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "platform/ui/ui.h"

namespace qm {

DateTime Harness::StartDate() { return *DateTime::FromParts(2024, 1, 15, 10, 0, 0); }

Harness::Harness(HarnessConfig config) : config_(std::move(config)) {
    // Everything the engine keeps goes back to a fresh start, so one harness after another
    // (test after test) sees nothing of the last.
    Engine::Current().Reset();
    Log::SetEcho(config_.echoLog);
    System::SetDataDir(config_.dataDir);
    std::error_code ec;
    std::filesystem::create_directories(config_.dataDir, ec);
    Prefs::Install(std::make_unique<PrefsStore>(config_.dataDir / kPrefsFileName));
    Assets::SetRoot(config_.assetsDir.empty() ? Assets::DefaultRoot() : config_.assetsDir);
    SetContentUrlOverride(config_.contentUrl);
    SetNetworkOverride(config_.network);
    if (!config_.servicesUrl.empty()) InstallGameServices(config_.servicesUrl, config_.dataDir);
    if (!config_.culture.empty()) Culture::Set(config_.culture);
    Clock::SetManual(StartDate());
    Random::Seed(0);
    audio_ = &Audio::InstallSilent();
    System::SetUrlOpener([this](const std::string& url) { urls_.push_back(url); });
    Ui::RegisterComponents();

    InstallGameImageDecoder();
    std::unique_ptr<SdlBackend> backend;
    if (config_.window)
        backend = SdlBackend::CreateWindow("Quillmoss", config_.width, config_.height);
    if (!backend) {
        config_.window = false;
        backend = SdlBackend::CreateHeadless(config_.width, config_.height);
    }
    // The reset above cleared the window host's text-input hook: a window gets it again.
    if (config_.window) Input::SetTextInputHook(SdlInput::SetTextInput);
    sdl_ = backend.get();
    Screen::SetSize(sdl_->Width(), sdl_->Height());
    backend_ = std::move(backend);
    loop_ = std::make_unique<FrameLoop>(*backend_);
}

Harness::~Harness() {
    // Ends every scene first, so OnDestroy hooks see the harness's stores; then the
    // preferences are written and every store, hook and device goes.
    Engine::Current().Reset();
    loop_.reset();
    backend_.reset();
    Log::SetEcho(true);
}

// Every frame is 1/60 s of game time and of local time alike.
void Harness::RunOneFrame() {
    if (config_.window) {
        // Keep the window responsive, but let nothing the desktop sends steer the script;
        // closing the window still stops it (the driver checks between commands).
        if (SdlEvents::Discard()) windowClosed_ = true;
    }
    Clock::Advance(TimeSpan::FromSeconds(kFrameSeconds));
    loop_->RunFrame(kFrameSeconds);
}

bool Harness::LoadScene(std::string_view name) {
    if (!SceneManager::LoadScene(name)) return false;
    RunOneFrame();
    return true;
}

bool Harness::LoadScene(int buildIndex) {
    if (!SceneManager::LoadScene(buildIndex)) return false;
    RunOneFrame();
    return true;
}

void Harness::Step(int frames) {
    for (int i = 0; i < frames; ++i)
        RunOneFrame();
}

void Harness::Wait(double seconds) {
    // Whole frames; the small allowance keeps 1.0 s from becoming 61 frames through rounding.
    int frames = static_cast<int>(std::ceil(seconds / kFrameSeconds - 1e-6));
    Step(std::max(0, frames));
}

void Harness::AdvanceClock(double seconds) { Clock::Advance(TimeSpan::FromSeconds(seconds)); }
void Harness::SetNow(DateTime now) { Clock::SetManual(now); }
void Harness::Seed(uint64_t seed) { Random::Seed(seed); }

void Harness::SetScreen(int width, int height) {
    config_.width = width;
    config_.height = height;
    if (sdl_->IsHeadless()) {
        // The same size keeps the drawing surface (and the pictures already on it).
        if (width != sdl_->Width() || height != sdl_->Height()) sdl_->Resize(width, height);
        Screen::SetSize(width, height);
    } else {
        // The layout follows what the window really got (a high-density display has more
        // pixels than points).
        ResizeSdlWindow(sdl_->Window(), width, height);
        Screen::SetSize(sdl_->Width(), sdl_->Height());
    }
    loop_->ForceRedraw();
    RunOneFrame();
}

int Harness::ScreenWidth() const { return Screen::Width(); }
int Harness::ScreenHeight() const { return Screen::Height(); }

void Harness::Tap(float x, float y) { Tap(x, y, x, y); }

void Harness::Tap(float x, float y, float rx, float ry) {
    Input::Press(x, y);
    Step(1);
    if (rx != x || ry != y) {
        Input::Move(rx, ry);  // a swipe: the pointer travels before it lets go
        Step(1);
    }
    Input::Release(rx, ry);
    Step(1);
}

void Harness::Pinch(float x, float y, float scale) {
    float half = kPinchSpan / 2;
    Input::Press(1, x - half, y);
    Input::Press(2, x + half, y);
    Step(1);
    for (int k = 1; k <= kGestureSteps; ++k) {
        float spread = half * (1 + (scale - 1) * float(k) / kGestureSteps);
        Input::Move(1, x - spread, y);
        Input::Move(2, x + spread, y);
        Step(1);
    }
    Input::Release(1, x - half * scale, y);
    Input::Release(2, x + half * scale, y);
    Step(1);
}

void Harness::Drag(float x, float y, float x2, float y2) {
    Input::Press(x, y);
    Step(1);
    for (int k = 1; k <= kGestureSteps; ++k) {
        float t = float(k) / kGestureSteps;
        Input::Move(x + (x2 - x) * t, y + (y2 - y) * t);
        Step(1);
    }
    Input::Release(x2, y2);
    Step(1);
}

bool Harness::TapNode(std::string_view path) {
    Node* node = Find(path);
    if (!node) return false;
    Vec2 centre = node->WorldRect().Center();
    Tap(centre.x, centre.y);
    return true;
}

void Harness::Wheel(float x, float y, float notches) {
    const float sign = notches < 0 ? -1.0f : 1.0f;
    for (float left = notches * sign; left > 0; left -= 1) {
        Input::Wheel(x, y, 0, sign * std::min(left, 1.0f));
        Step(1);
    }
}

void Harness::Key(HarnessKey key) {
    Input::Key(key == HarnessKey::Escape ? KeyCode::Back : KeyCode::Return);
    Step(1);
}

void Harness::Type(std::string_view text) {
    Input::Type(text);
    Step(1);
}

Node* Harness::Find(std::string_view path) const { return Node::FindPath(path); }

std::optional<std::string> Harness::Text(std::string_view path) const {
    Node* node = Find(path);
    if (!node) return std::nullopt;
    if (auto* field = node->Get<InputField>())
        return field->ShownText();  // a password as its stars
    auto* label = node->Get<qm::Text>();
    if (!label) label = node->GetInChildren<qm::Text>(true);  // a button's label below it
    if (!label) return std::nullopt;
    return label->text;
}

std::optional<bool> Harness::Active(std::string_view path) const {
    Node* node = Find(path);
    if (!node) return std::nullopt;
    return node->ActiveInHierarchy();
}

PrefsStore& Harness::Prefs() { return qm::Prefs::Store(); }

std::vector<std::string> Harness::SoundsPlayed() const {
    std::vector<std::string> names;
    for (const auto& shot : audio_->OneShots())
        names.push_back(shot.clip);
    return names;
}

bool Harness::Screenshot(const std::filesystem::path& file) {
    loop_->Redraw();
    return backend_->SaveScreenshot(file);
}

nlohmann::json Harness::Dump() const { return DumpScene(); }

}  // namespace qm
