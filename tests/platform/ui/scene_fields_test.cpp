// Scenes set the UI components' fields by name, sprites and fonts by resource path.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/assets.h"
#include "platform/base/log.h"
#include "platform/resources/resources.h"
#include "platform/scene/registry.h"
#include "platform/ui/ratio_fitter.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "tests/platform/temp_dir.h"
#include "ui_fixture.h"

namespace qm {
namespace {

// Target of the scene's button binding: total shows both that the operation ran and which argument
// it got.
class Counter final : public Component {
public:
    // The name given here is what the scene's "operation" field must match.
    static void Describe(ComponentType<Counter>& type) { type.Operation("Add", &Counter::Add); }
    void Add(int n) { total += n; }
    int total = 0;
};

// Gives each test an asset root of its own in a temporary directory, holding a sheet of two
// sprites, and puts the former root back afterwards.
class SceneFieldsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Read before SetRoot below replaces it; TearDown needs it.
        savedRoot_ = Assets::Root();
        dir_ = qm::UniqueTempDir("qm_ui_scene_");
        std::filesystem::create_directories(dir_ / "Sprites");
        Assets::SetRoot(dir_);
        // Drops resources cached under the former root, so that paths are looked up in the new
        // directory.
        Resources::ClearCache();
        // Has to come before a scene that names the type "Counter" is loaded.
        Registry::Register<Counter>();
        // 40 × 20 pixels hold two sprites of 20 × 20 side by side: "zero" from x = 0 and "one"
        // from x = 20. The image and its JSON share the stem that scenes use as the path.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_RGBA32);
        IMG_SavePNG(s, (dir_ / "Sprites/stars.png").string().c_str());
        SDL_FreeSurface(s);
        Write("Sprites/stars.json", R"({"sprites": [
            {"name": "zero", "rect": [0, 0, 20, 20]},
            {"name": "one", "rect": [20, 0, 20, 20], "border": [2, 2, 2, 2]}]})");
    }
    void TearDown() override {
        // The cache is emptied again so later tests don't get this directory's sprites, and the
        // root is restored before the directory is deleted.
        Resources::ClearCache();
        Assets::SetRoot(savedRoot_);
        std::filesystem::remove_all(dir_);
        UiTest::TearDown();
    }
    // Replaces the file if it exists. The stream is a temporary, so the text is flushed and the
    // file closed when the statement ends. It creates no directories; callers make them first.
    void Write(const std::string& file, const std::string& text) {
        std::ofstream(dir_ / file) << text;
    }
    std::filesystem::path dir_, savedRoot_;
};

TEST_F(SceneFieldsTest, ComponentsReadTheirFields) {
    std::filesystem::create_directories(dir_ / "Game/Scenes");
    // Sprites are given in three ways: path with index, path alone and path with name. The Scroll
    // node's "content" names a child that comes later in the text, so references must resolve
    // whatever the order.
    Write("Game/Scenes/Test.json", R"({"nodes": [
      {"name": "CanvasMain", "components": [{"type": "Canvas"}, {"type": "Counter"}],
       "children": [
        {"name": "Stars", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                   "sizeDelta": [100, 100]},
         "components": [
           {"type": "Image", "sprite": {"path": "Sprites/stars", "index": 1}, "imageType": "Sliced",
            "color": [1, 0.5, 0, 1], "raycastTarget": true},
           {"type": "Button", "interactable": true,
            "colors": {"normalColor": "#FF0000FF", "fadeDuration": 0},
            "onClick": [{"target": "CanvasMain", "component": "Counter", "operation": "Add",
                         "argument": 3}]}]},
        {"name": "First", "components": [{"type": "Image", "sprite": "Sprites/stars"}]},
        {"name": "Named", "components": [
           {"type": "Image", "sprite": {"path": "Sprites/stars", "name": "one"}}]},
        {"name": "Label", "components": [
           {"type": "Text", "text": "0/5", "font": "Fonts/Missing", "fontSize": 48,
            "alignment": "MiddleCenter", "horizontalOverflow": "Overflow"}]},
        {"name": "Picture", "components": [
           {"type": "AspectRatioFitter", "aspectMode": "EnvelopeParent", "aspectRatio": 1.5}]},
        {"name": "Bar", "components": [{"type": "Slider", "value": 7, "fillRect": "CanvasMain/Bar"}]},
        {"name": "Scroll", "components": [
           {"type": "ScrollRect", "content": "CanvasMain/Scroll/Content", "horizontal": false,
            "movementType": "Elastic"}],
         "children": [{"name": "Content"}]}
      ]}]})");
    // Starts before the load, so that it catches the missing font's message and can explain a
    // failed load.
    Log::Capture log;
    ASSERT_TRUE(SceneManager::LoadScene("Game/Scenes/Test")) << log.Entries().back().text;
    Step();
    auto* stars = Node::Find("Stars")->Get<Image>();
    ASSERT_TRUE(stars->sprite);
    // Index 1 counts from zero and is the second sprite; the path alone, checked below, gives the
    // first.
    EXPECT_EQ(stars->sprite->Name(), "one");
    EXPECT_EQ(stars->type, Image::Type::Sliced);
    EXPECT_EQ(stars->color, (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(Node::Find("First")->Get<Image>()->sprite->Name(), "zero");
    EXPECT_EQ(Node::Find("Named")->Get<Image>()->sprite->Name(), "one");
    auto* button = Node::Find("Stars")->Get<Button>();
    // Colours may be hex strings as well as arrays of numbers: FF becomes 1 and 00 becomes 0.
    EXPECT_EQ(button->colors.normalColor, (Color{1, 0, 0, 1}));
    EXPECT_EQ(button->colors.pressedColor, ColorBlock{}.pressedColor);  // left at its default
    auto* label = Node::Find("Label")->Get<Text>();
    EXPECT_EQ(label->text, "0/5");
    EXPECT_EQ(label->fontSize, 48);
    EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(label->horizontalOverflow, HorizontalWrapMode::Overflow);
    // A font that can't be found is logged, but the label still gets a usable font pointer and the
    // scene still loads.
    ASSERT_TRUE(label->font);
    EXPECT_TRUE(log.Contains("Resource not found: Fonts/Missing"));
    auto* fitter = Node::Find("Picture")->Get<AspectRatioFitter>();
    EXPECT_EQ(fitter->aspectMode, AspectRatioFitter::AspectMode::EnvelopeParent);
    EXPECT_FLOAT_EQ(fitter->aspectRatio, 1.5f);
    EXPECT_FLOAT_EQ(Node::Find("Bar")->Get<Slider>()->Value(), 1);  // clamped on waking
    auto* scroll = Node::Find("Scroll")->Get<ScrollRect>();
    EXPECT_EQ(scroll->content.Get(), Node::Find("Content"));
    EXPECT_FALSE(scroll->horizontal);
    // The scene asks for "Elastic", and the loaded view is Clamped all the same.
    EXPECT_EQ(scroll->movementType, ScrollRect::MovementType::Clamped);
    // The scene lists no mask on this node, so it has to come along with the ScrollRect.
    EXPECT_TRUE(Node::Find("Scroll")->Get<RectMask2D>());  // the viewport clips

    // The point lies inside Stars, which covers 100 × 100 from the canvas's lower left corner. One
    // click runs the one binding with its argument, so total goes from 0 to 3.
    Input::Tap(50, 50);
    Step();
    EXPECT_EQ(Node::Find("CanvasMain")->Get<Counter>()->total, 3);
}

// A sprite may be a path or an object, as above; a number is neither.
TEST_F(SceneFieldsTest, WrongFieldValuesAreSceneErrors) {
    std::filesystem::create_directories(dir_ / "Game/Scenes");
    Write("Game/Scenes/Bad.json", R"({"nodes": [{"name": "A", "components": [
           {"type": "Image", "sprite": 12}]}]})");
    Log::Capture log;
    EXPECT_FALSE(SceneManager::LoadScene("Game/Scenes/Bad"));
    // One bad field gives exactly one error, with no further ones following from it.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(SceneFieldsTest, FontSizesHaveABound) {
    std::filesystem::create_directories(dir_ / "Game/Scenes");
    // All three size fields must be bounded, each tried alone in a scene file that is written
    // anew.
    for (const char* field : {"fontSize", "resizeTextMinSize", "resizeTextMaxSize"}) {
        SCOPED_TRACE(field);
        // 2000000000 still fits a 32-bit int, so it is the range check that has to refuse it, not
        // a failed conversion.
        Write("Game/Scenes/Big.json", std::string(R"({"nodes": [{"name": "A", "components": [
               {"type": "Text", "text": "Hello", ")") +
                                          field + R"(": 2000000000}]}]})");
        Log::Capture log;
        EXPECT_FALSE(SceneManager::LoadScene("Game/Scenes/Big"));
        // The message leads to the spot: the file's full path, then the way through the JSON to
        // the first node's first component and the field, then the allowed range.
        EXPECT_TRUE(log.Contains((dir_ / "Game/Scenes/Big.json").string() +
                                 ": /nodes/0/components/0/" + field +
                                 ": expected a whole number from 0 to 1000"))
            << log.Entries().at(0).text;
    }
}

}  // namespace
}  // namespace qm
