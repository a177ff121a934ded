// One engine frame over a scene of about 1,000 nodes (every-frame hooks, tasks, layout and the
// draw list), and opening the same scene from its JSON file. The level map's shape: a frame
// over 99 tiles in a clipping viewport that shows 15 of them, against the same frame over the
// 15 alone (the floor) and over the 99 with nothing clipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/assets.h"
#include "platform/base/log.h"
#include "platform/render/draw_list.h"
#include "platform/scene/frame.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/scene/task.h"
#include "platform/scene/time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"

namespace qm {
namespace {

// Turns a little each frame, and every tenth one keeps a task going.
class Spinner final : public Component {
public:
    static void Describe(ComponentType<Spinner>& type) {
        type.Field("ticking", &Spinner::ticking);
        type.Field("speed", &Spinner::speed);
    }
    void Start() override {
        if (ticking) StartTask(Tick());
    }
    void Update() override { Rect().anchoredPosition.x += speed * Time::Delta(); }
    Task Tick() {
        for (;;) {
            co_await NextFrame();
            ticks++;
            co_await WaitSeconds(0.05f);
        }
    }
    bool ticking = false;
    float speed = 0;
    int ticks = 0;
};

constexpr int kPanels = 10;
constexpr int kItemsPerPanel = 99;  // 1 canvas + 10 panels + 990 items = 1,001 nodes

std::string SceneJson() {
    std::string s = R"({"nodes": [{"name": "CanvasMain", "components": [{"type": "Canvas"},
        {"type": "CanvasScaler", "referenceResolution": [1440, 2960], "matchWidthOrHeight": 0.5}],
        "children": [)";
    for (int p = 0; p < kPanels; ++p) {
        s += p ? "," : "";
        s += R"({"name": "Panel)" + std::to_string(p) +
             R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0.1], "sizeDelta": [0, 0]},
             "components": [{"type": "Image", "color": [0.2, 0.2, 0.2, 1]}], "children": [)";
        for (int i = 0; i < kItemsPerPanel; ++i) {
            s += i ? "," : "";
            s += R"({"name": "Item)" + std::to_string(i) + R"(", "rect": {"anchorMin": [0, 0],
                 "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
                 std::to_string(i * 14) + R"(, 10], "sizeDelta": [12, 12]},
                 "components": [{"type": "Image", "color": "#FF8000FF"},
                                {"type": "Spinner", "speed": 1, "ticking": )" +
                 (i % 10 == 0 ? "true" : "false") + "}]}";
        }
        s += "]}";
    }
    s += "]}]}";
    return s;
}

struct BenchScene {
    BenchScene() {
        Log::SetEcho(false);
        Ui::RegisterComponents();
        Registry::Register<Spinner>();
        dir =
            std::filesystem::temp_directory_path() / ("qm_scene_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "Bench");
        std::ofstream(dir / "Bench" / "Scene.json") << SceneJson();
        Assets::SetRoot(dir);
        Screen::SetSize(1080, 2340);
    }
    ~BenchScene() { std::filesystem::remove_all(dir); }
    void Open() {
        SceneManager::LoadScene("Bench/Scene");
        Frame::Run(1 / 60.0f);
    }
    std::filesystem::path dir;
};

void BM_Frame(benchmark::State& state) {
    BenchScene scene;
    scene.Open();
    DrawList list;
    for (auto _ : state) {
        Frame::Run(1 / 60.0f);
        Ui::BuildDrawList(list);
        benchmark::ClobberMemory();
    }
    SceneManager::Reset();
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutDrawList(benchmark::State& state) {
    BenchScene scene;
    scene.Open();
    for (auto _ : state) {
        Frame::Run(1 / 60.0f);
        benchmark::ClobberMemory();
    }
    SceneManager::Reset();
}
BENCHMARK(BM_FrameWithoutDrawList)->Unit(benchmark::kMicrosecond);

// Read, parse and build the file, then the frame that replaces the scene (the old one ends,
// the new one wakes).
void BM_OpenScene(benchmark::State& state) {
    BenchScene scene;
    for (auto _ : state)
        scene.Open();
    SceneManager::Reset();
}
BENCHMARK(BM_OpenScene)->Unit(benchmark::kMillisecond);

// Tiles of 100 x 50 pixels in rows of three, the first row at the top of a 300 x 235
// viewport (4.7 rows show); each tile has a picture, a star and a lock over it.
void BM_TileGrid(benchmark::State& state, int tiles, bool clipped) {
    Log::SetEcho(false);
    Ui::RegisterComponents();
    Screen::SetSize(400, 300);
    SceneManager::Reset();
    Node* viewport = Node::Create("Viewport");
    auto place = [](Node* n, float x, float y, float w, float h) {
        n->rect.anchorMin = n->rect.anchorMax = n->rect.pivot = {0, 0};
        n->rect.anchoredPosition = {x, y};
        n->rect.sizeDelta = {w, h};
    };
    place(viewport, 50, 30, 300, 235);
    viewport->Add<RectMask2D>()->SetEnabled(clipped);
    const float height = 33 * 50;
    Node* content = Node::Create("Content", viewport);
    place(content, 0, 235 - height, 300, height);
    for (int i = 0; i < tiles; ++i) {
        Node* tile = Node::Create("Level", content);
        place(tile, i % 3 * 100.0f, height - (i / 3 + 1) * 50.0f, 100, 50);
        tile->Add<Image>()->color = Color{0.5f, 0.5f, 0.5f, 1};
        for (const char* part : {"Star", "Lock"}) {
            Node* n = Node::Create(part, tile);
            place(n, 60, 10, 30, 30);
            n->Add<Image>();
        }
    }
    DrawList list;
    Frame::Run(1 / 60.0f);  // the first layout measures every tile
    for (auto _ : state) {
        Frame::Run(1 / 60.0f);
        Ui::BuildDrawList(list);
        benchmark::ClobberMemory();
    }
    state.counters["commands"] = static_cast<double>(list.Size());
    SceneManager::Reset();
}
BENCHMARK_CAPTURE(BM_TileGrid, visible_15_alone, 15, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TileGrid, all_99_clipped, 99, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TileGrid, all_99_unclipped, 99, false)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
