// Building the draw list of a scene of 1,000 images and drawing it in the headless back end.
#include <benchmark/benchmark.h>

#include "platform/scene/canvas.h"
#include "platform/scene/frame.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"

namespace qm {
namespace {

// Both benchmarks build their scene here. The library may call a benchmark function several times
// while it settles the iteration count, so the reset comes first to keep tiles from piling up.
void MakeScene(int images) {
    SceneManager::Reset();
    Screen::SetSize(1280, 720);
    Node* canvas = Node::Create("Canvas");
    canvas->Add<Canvas>();
    std::vector<uint8_t> px(64 * 64 * 4, 200);
    SpritePtr sprite =
        Sprite::Create(Texture::FromRgba(64, 64, px, "tile"), {0, 0, 64, 64}, {0.5f, 0.5f});
    for (int i = 0; i < images; ++i) {
        Node* n = Node::Create("Tile", canvas);
        n->rect.anchorMin = n->rect.anchorMax = {0, 0};
        // Forty to a row, 32 apart across and 28 up: tile 41 is column 1, row 1, at (48, 42). With
        // 1,000 tiles the last is at (1264, 686), within the 1280 x 720 screen.
        n->rect.anchoredPosition = {float(i % 40) * 32 + 16, float(i / 40) * 28 + 14};
        n->rect.sizeDelta = {30, 26};
        Image* img = n->Add<Image>();
        img->sprite = sprite;
        img->color = Color{1, 1, 1, 0.9f};
    }
    Frame::Run(1.0f / 60);
}

void BM_BuildDrawList(benchmark::State& state) {
    MakeScene(static_cast<int>(state.range(0)));
    DrawList list;
    for (auto _ : state) {
        Ui::BuildDrawList(list);
        benchmark::DoNotOptimize(list.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildDrawList)->Arg(1000);

void BM_HeadlessDraw(benchmark::State& state) {
    MakeScene(static_cast<int>(state.range(0)));
    auto backend = SdlBackend::CreateHeadless(1280, 720);
    DrawList list;
    // Built once before the loop, so only Draw is timed.
    Ui::BuildDrawList(list);
    for (auto _ : state)
        backend->Draw(list, Color{0, 0, 0, 1});
    // Counts images, not frames: 50 iterations over 1,000 images report 50,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeadlessDraw)->Arg(1000);

}  // namespace
}  // namespace qm
