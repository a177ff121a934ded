// What the UI draws: the draw list built from the scene, and its pixels in the headless back end.
#include "platform/scene/frame.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"
#include "ui_fixture.h"

namespace qm {
namespace {

TexturePtr White(int w, int h) {
    return Texture::FromRgba(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255), "white");
}

using Rgba8 = SdlBackend::Rgba8;

void ExpectNear(Rgba8 got, Rgba8 want) {
    EXPECT_NEAR(got.r, want.r, 2);
    EXPECT_NEAR(got.g, want.g, 2);
    EXPECT_NEAR(got.b, want.b, 2);
}

TEST_F(UiTest, HeadlessFrameShowsTintsGroupsAndClips) {
    ImageBox(canvas, "Background", {0, 0, 400, 300})->color = Color{1, 0, 0, 1};
    Node* faded = Box(canvas, "Faded", {0, 0, 100, 100});
    faded->Add<CanvasGroup>()->alpha = 0.5f;
    ImageBox(faded, "White", {0, 0, 100, 100})->color = Color{1, 1, 1, 0.5f};  // 0.25 in all
    Image* tinted = ImageBox(canvas, "Tinted", {200, 0, 100, 100});
    tinted->sprite = Sprite::Create(White(4, 4), {0, 0, 4, 4}, {0.5f, 0.5f});
    tinted->color = Color{0, 1, 0, 1};
    Image* viewport = ImageBox(canvas, "Viewport", {100, 150, 100, 100});
    viewport->color = Color{0, 0, 0, 0};  // invisible, still catches drags
    viewport->Owner()->Add<ScrollRect>()->content =
        ImageBox(viewport->Owner(), "Content", {-50, -50, 300, 100})->Owner();
    viewport->Owner()->Get<ScrollRect>()->movementType = ScrollRect::MovementType::Unrestricted;
    viewport->Owner()->FindChild("Content")->Get<Image>()->color = Color{0, 0, 1, 1};
    ImageBox(canvas, "Hidden", {0, 200, 50, 50})->SetEnabled(false);
    Box(canvas, "Off", {50, 200, 50, 50})->Add<Image>()->Owner()->SetActive(false);
    Step();

    auto backend = SdlBackend::CreateHeadless(400, 300);
    ASSERT_TRUE(backend);
    Ui::Render(*backend, Color{0, 0, 0, 1});
    ExpectNear(backend->PixelAt(50, 50), {255, 64, 64});  // white at a quarter over red
    ExpectNear(backend->PixelAt(250, 50), {0, 255, 0});   // the sprite tinted green
    ExpectNear(backend->PixelAt(150, 180), {0, 0, 255});  // content inside the viewport
    ExpectNear(backend->PixelAt(99, 180), {255, 0, 0});   // ... clipped at its edges
    ExpectNear(backend->PixelAt(200, 180), {255, 0, 0});
    ExpectNear(backend->PixelAt(150, 149), {255, 0, 0});
    ExpectNear(backend->PixelAt(25, 225), {255, 0, 0});  // disabled image: not drawn
    ExpectNear(backend->PixelAt(75, 225), {255, 0, 0});  // inactive node: not drawn
}

TEST_F(UiTest, DrawListFollowsTreeOrderAndCanvasSortingOrder) {
    Node* a = Box(canvas, "A", {0, 0, 10, 10});
    a->Add<Image>();
    ImageBox(a, "A1", {0, 0, 5, 5});
    ImageBox(canvas, "B", {20, 0, 10, 10});
    Node* back = Node::Create("BackCanvas");
    back->Add<Canvas>()->sortingOrder = -1;
    ImageBox(back, "Under", {50, 50, 10, 10});
    Step();
    DrawList list;
    Ui::BuildDrawList(list);
    std::vector<float> xs;
    for (const DrawCommand& c : list.Commands())
        xs.push_back(c.rect.x);
    EXPECT_EQ(xs, (std::vector<float>{50, 0, 0, 20}));  // Under, A, A1, B
}

// Components added and destroyed while the game runs: what a node draws, in component order,
// and the groups and masks it gains or loses take effect at the next frame.
TEST_F(UiTest, DrawingFollowsComponentsAddedAndDestroyedAtRunTime) {
    Node* node = Box(canvas, "Layers", {0, 0, 100, 100});
    auto add = [&](float red) {
        Image* image = node->Add<Image>();
        image->color = Color{red, 0, 0, 1};
        return image;
    };
    Image* first = add(0.1f);
    Image* second = add(0.2f);
    ImageBox(node, "Child", {0, 0, 50, 50})->color = Color{0.9f, 0, 0, 1};
    auto drawn = [&] {
        Step();
        DrawList list;
        Ui::BuildDrawList(list);
        std::vector<float> reds;
        for (const DrawCommand& c : list.Commands())
            reds.push_back(c.kind == DrawKind::Quad ? c.color.r : -1);  // -1: a clip
        return reds;
    };
    using Reds = std::vector<float>;
    EXPECT_EQ(drawn(), (Reds{0.1f, 0.2f, 0.9f}));
    Destroy(first);
    EXPECT_EQ(drawn(), (Reds{0.2f, 0.9f}));
    auto* group = node->Add<CanvasGroup>();
    group->alpha = 0;
    EXPECT_EQ(drawn(), Reds{});
    auto* mask = node->Add<RectMask2D>();
    Destroy(group);
    EXPECT_EQ(drawn(), (Reds{0.2f, -1, 0.9f, -1}));
    mask->SetEnabled(false);
    second->SetEnabled(false);
    EXPECT_EQ(drawn(), Reds{0.9f});
    Destroy(second);
    add(0.3f);
    add(0.4f);
    EXPECT_EQ(drawn(), (Reds{0.3f, 0.4f, 0.9f}));
    node->Add<Canvas>()->SetEnabled(false);  // a switched-off canvas hides its tree
    EXPECT_EQ(drawn(), Reds{});
}

TEST_F(UiTest, SlicedImageBordersFollowTheCanvasScale) {
    canvas->Get<Canvas>()->scaleFactor = 2;
    Image* frame = ImageBox(canvas, "success", {10, 10, 50, 40});
    frame->sprite = Sprite::Create(White(30, 30), {0, 0, 30, 30}, {0.5f, 0.5f}, 100, {8, 8, 8, 8});
    frame->type = Image::Type::Sliced;
    Step();
    RecordingBackend rec(400, 300);
    Ui::Render(rec, Color{0, 0, 0, 1});
    ASSERT_EQ(rec.Last().Size(), 1u);
    const DrawCommand& c = rec.Last().Commands()[0];
    EXPECT_EQ(c.kind, DrawKind::Sliced);
    EXPECT_EQ(c.rect, (qm::Rect{20, 20, 100, 80}));
    EXPECT_FLOAT_EQ(c.borderScale, 2);
    // A sprite without borders draws simple even when the image asks for sliced.
    frame->sprite = Sprite::Create(White(30, 30), {0, 0, 30, 30}, {0.5f, 0.5f});
    Ui::Render(rec, Color{0, 0, 0, 1});
    EXPECT_EQ(rec.Last().Commands()[0].kind, DrawKind::Quad);
}

TEST_F(UiTest, PreserveAspectFitsTheSpriteByThePivot) {
    Image* img = ImageBox(canvas, "A", {0, 0, 200, 100});
    img->sprite = Sprite::Create(White(10, 10), {0, 0, 10, 10}, {0.5f, 0.5f});
    img->preserveAspect = true;
    EXPECT_EQ(img->DrawnRect({0, 0, 200, 100}, {0.5f, 0.5f}), (qm::Rect{50, 0, 100, 100}));
    EXPECT_EQ(img->DrawnRect({0, 0, 200, 100}, {0, 0}), (qm::Rect{0, 0, 100, 100}));
    EXPECT_EQ(img->DrawnRect({0, 0, 100, 300}, {0.5f, 1}), (qm::Rect{0, 200, 100, 100}));
}

TEST_F(UiTest, LabelsDrawTheirLinesAtTheCanvasScale) {
    canvas->Get<Canvas>()->scaleFactor = 2;
    Text* label = Box(canvas, "DiffText", {0, 0, 200, 50})->Add<Text>();
    label->text = "0/5\nsecond";
    label->fontSize = 10;
    label->color = Color{1, 1, 0, 1};
    Step();
    RecordingBackend rec(400, 300);
    Ui::Render(rec, Color{0, 0, 0, 1});
    ASSERT_EQ(rec.Last().Size(), 2u);
    const DrawCommand& first = rec.Last().Commands()[0];
    EXPECT_EQ(first.kind, DrawKind::Text);
    EXPECT_EQ(rec.Last().TextOf(first), "0/5");
    EXPECT_EQ(first.pixelSize, 20);
    EXPECT_EQ(first.rect.YMax(), 100);  // the top of the label, in pixels
    EXPECT_EQ(first.color, (Color{1, 1, 0, 1}));
    EXPECT_EQ(rec.Last().TextOf(rec.Last().Commands()[1]), "second");
    EXPECT_EQ(label->DrawnPixelSize(), 20);
}

TEST_F(UiTest, ChangesThatMoveNoRectStillAskForARedraw) {
    Text* label = Box(canvas, "Star", {0, 0, 100, 50})->Add<Text>();
    label->text = "3";
    RecordingBackend rec(400, 300);
    Step();
    Ui::Render(rec, Color{0, 0, 0, 1});
    Step();
    EXPECT_FALSE(Frame::NeedsRedraw());  // nothing changed since the last drawing
    label->text = "2";
    Step();
    EXPECT_TRUE(Frame::NeedsRedraw());
    Ui::Render(rec, Color{0, 0, 0, 1});
    EXPECT_FALSE(Frame::NeedsRedraw());
    label->color = Color{1, 0, 0, 1};
    Step();
    EXPECT_TRUE(Frame::NeedsRedraw());
    // A loop that draws its own way and only marks the drawing: still quiet when nothing changes.
    Frame::MarkDrawn();
    Step(3);
    EXPECT_FALSE(Frame::NeedsRedraw());
}

}  // namespace
}  // namespace qm
