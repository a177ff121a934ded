#pragma once
// The headless harness: the game engine driven by hand, for scene tests and the scripted
// driver. Frames are exactly 1/60 s, the local clock is manual, the random numbers are seeded,
// drawing goes to a memory surface (so screenshots work without a display), sounds go to the
// silent back end and the log is captured.
//
//     Harness h({.dataDir = tempDir, .width = 450, .height = 975});
//     h.LoadScene("Dev/Scenes/Showcase");
//     h.TapNode("ClickButton");
//     EXPECT_EQ(h.Text("ClickLabel"), "Clicked 1");
//
// Register the scene's component types first (Registry::Register<Game>() ...): the engine's
// UI types are registered by the harness itself. Only one harness (or running game) may exist
// at a time: it resets the current engine context (platform/base/engine.h) when it starts and
// when it ends.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"

namespace qm {

class FrameLoop;
class Node;
class RenderBackend;
class SdlBackend;
class SilentAudioDevice;

enum class HarnessKey { Escape, Return };

struct HarnessConfig {
    std::filesystem::path dataDir;    // preferences (prefs.json) and caches; must be given
    int width = 450, height = 975;    // screen pixels
    std::filesystem::path assetsDir;  // empty: the assets folder found beside the program
    bool window = false;              // draw into a real window instead of a memory surface
    bool echoLog = false;             // also print log lines to standard error
    std::string contentUrl;           // the content server override (ContentUrlOverride)
    std::string network;              // the connection type override (NetworkOverride)
    std::string culture;              // Culture::Set after the reset; empty: en-US
    // The game service's base URL: our own service's client is installed (its session token
    // and saved-game copy in dataDir). Empty: the offline one.
    std::string servicesUrl;
};

class Harness {
public:
    static constexpr float kFrameSeconds = 1.0f / 60.0f;
    // The local clock's start when nothing sets it: 2024-01-15 10:00:00.
    static DateTime StartDate();

    explicit Harness(HarnessConfig config);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Loads a scene by name and runs the frame that activates it (its Awake and Start hooks
    // run). Returns false, with the engine's log line, when the scene cannot be read.
    bool LoadScene(std::string_view name);
    bool LoadScene(int buildIndex);

    void Step(int frames = 1);
    // Runs frames until `seconds` of game time have passed (whole frames, rounded up); the
    // local clock moves along with every frame.
    void Wait(double seconds);
    // Moves the local clock only.
    void AdvanceClock(double seconds);
    void SetNow(DateTime now);
    void Seed(uint64_t seed);
    void SetScreen(int width, int height);
    int ScreenWidth() const;
    int ScreenHeight() const;

    // A press at (x, y) and a release at (rx, ry), screen pixels from the lower-left corner;
    // one frame runs after the press and one after the release.
    void Tap(float x, float y);
    void Tap(float x, float y, float rx, float ry);
    // Two fingers (touch pointers 1 and 2) put down kPinchSpan pixels apart across (x, y) and
    // moved apart or together over kGestureSteps frames until they are `scale` times as far
    // apart, then lifted; one frame runs after each step.
    void Pinch(float x, float y, float scale);
    // The mouse pressed at (x, y), moved to (x2, y2) over kGestureSteps frames and let go there.
    void Drag(float x, float y, float x2, float y2);
    static constexpr float kPinchSpan = 400;
    static constexpr int kGestureSteps = 8;
    // Taps the centre of the node's screen rectangle; false when there is no such node.
    bool TapNode(std::string_view path);
    // Turns the mouse wheel over (x, y) by `notches` (above 0: away from the player), one
    // notch a frame (a fraction left over is a last, smaller turn).
    void Wheel(float x, float y, float notches);
    void Key(HarnessKey key);          // then runs one frame
    void Type(std::string_view text);  // into the focused input field, then runs one frame

    // A node by path: a name anywhere in the scene (kept nodes included), or
    // "Name/Child/Grandchild" below a node found by its first name. nullptr when missing.
    Node* Find(std::string_view path) const;
    // The node's text: a text field's text, else its label, else the first label below it
    // (a button's caption); nullopt when the node or any label is missing.
    std::optional<std::string> Text(std::string_view path) const;
    // Whether the node is active in the hierarchy (shown), nullopt when missing.
    std::optional<bool> Active(std::string_view path) const;

    PrefsStore& Prefs();
    const Log::Capture& Log() const { return log_; }
    // Clip names played so far (the silent audio back end's record), in order.
    std::vector<std::string> SoundsPlayed() const;
    // Web addresses the game asked the browser to open.
    const std::vector<std::string>& UrlsOpened() const { return urls_; }

    // Draws the current frame and writes it as PNG; false (and a log line) when it cannot.
    bool Screenshot(const std::filesystem::path& file);
    // The scene as JSON (dump.h).
    nlohmann::json Dump() const;

    RenderBackend& Backend() { return *backend_; }
    // A harness drawing in a window: whether the player closed it.
    bool WindowClosed() const { return windowClosed_; }
    const SilentAudioDevice& Audio() const { return *audio_; }

private:
    void RunOneFrame();

    HarnessConfig config_;
    Log::Capture log_;
    std::unique_ptr<RenderBackend> backend_;
    SdlBackend* sdl_ = nullptr;  // the same back end, for resizing
    std::unique_ptr<FrameLoop> loop_;
    SilentAudioDevice* audio_ = nullptr;
    std::vector<std::string> urls_;
    bool windowClosed_ = false;
};

}  // namespace qm
