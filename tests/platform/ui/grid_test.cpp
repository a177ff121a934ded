// The level map's shape: 99 tiles in a clipping viewport. Only what can show is laid out and
// drawn; hidden subtrees cost nothing; a tile whose star hangs into view still shows.
#include <gmock/gmock.h>

#include <cmath>
#include <set>

#include "platform/scene/frame.h"
#include "ui_fixture.h"

namespace qm {
namespace {

using ::testing::ElementsAreArray;

// Counts the layout passes that reached its tile.
class LaidOut final : public Component {
public:
    void Layout() override { laidOut.insert(index); }
    static inline std::set<int> laidOut;
    int index = 0;
};

constexpr int kTiles = 99, kColumns = 3;
constexpr float kTileWidth = 100, kTileHeight = 50;
constexpr float kContentHeight = kTiles / kColumns * kTileHeight;  // 33 rows

class GridTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        LaidOut::laidOut.clear();
        // 4.7 rows show: rows 0 to 4, and the stars of row 5 reach 20 pixels above it.
        viewport = Box(canvas, "Viewport", {50, 30, 300, 235});
        viewport->Add<RectMask2D>();
        content = Box(viewport, "Content", {0, 235 - kContentHeight, 300, kContentHeight});
        for (int i = 0; i < kTiles; ++i) {
            int row = i / kColumns, column = i % kColumns;
            Node* tile = Box(content, "Level",
                             {column * kTileWidth, kContentHeight - (row + 1) * kTileHeight,
                              kTileWidth, kTileHeight});
            tile->Add<Image>()->color = Color{i / 255.0f, 0, 0, 1};  // red tells the tile
            tile->Add<LaidOut>()->index = i;
            ImageBox(tile, "Star", {80, 40, 30, 30})->color = Color{0, 0, 1, 1};
        }
    }

    // The tiles whose subtree was laid out by the next frame, and those it drew.
    struct Seen {
        std::vector<int> laidOut, drawn;
        int stars = 0;
    };
    Seen NextFrame() {
        LaidOut::laidOut.clear();
        Step();
        Seen seen;
        seen.laidOut.assign(LaidOut::laidOut.begin(), LaidOut::laidOut.end());
        DrawList list;
        Ui::BuildDrawList(list);
        for (const DrawCommand& c : list.Commands()) {
            if (c.kind != DrawKind::Quad) continue;
            if (c.color.b > 0)
                seen.stars++;
            else
                seen.drawn.push_back(static_cast<int>(std::lround(c.color.r * 255)));
        }
        return seen;
    }
    static std::vector<int> Tiles(int firstRow, int lastRow) {
        std::vector<int> out;
        for (int i = firstRow * kColumns; i < (lastRow + 1) * kColumns; ++i)
            out.push_back(i);
        return out;
    }

    Node* viewport = nullptr;
    Node* content = nullptr;
};

TEST_F(GridTest, OnlyVisibleTilesAreLaidOutAndDrawn) {
    // The first layout measures every tile; from then on only the visible ones cost.
    EXPECT_EQ(NextFrame().laidOut.size(), size_t(kTiles));
    Seen seen = NextFrame();
    EXPECT_THAT(seen.laidOut, ElementsAreArray(Tiles(0, 5)));
    EXPECT_THAT(seen.drawn, ElementsAreArray(Tiles(0, 5)));
    EXPECT_EQ(seen.stars, 18);

    // Scrolled by ten rows and a bit: rows 10 to 15 show, the tiles above are left alone.
    const float scrolled = 10 * kTileHeight + 5;
    content->rect.anchoredPosition.y += scrolled;
    seen = NextFrame();
    EXPECT_THAT(seen.laidOut, ElementsAreArray(Tiles(10, 15)));
    EXPECT_THAT(seen.drawn, ElementsAreArray(Tiles(10, 15)));
    // Out of view, a tile's parts keep the rects of their last layout; asked, they say where
    // they are.
    Node* star = content->Child(0)->FindChild("Star");
    const float top = 30 + 235;  // the viewport's upper edge
    EXPECT_EQ(content->Child(0)->rect.worldRect.y, top - kTileHeight + scrolled);
    EXPECT_EQ(star->rect.worldRect.y, top - kTileHeight + 40);
    EXPECT_EQ(star->WorldRect().y, top - kTileHeight + 40 + scrolled);

    // To the end and back to the top.
    content->rect.anchoredPosition.y = 0;  // the content's lower edge on the viewport's
    seen = NextFrame();
    EXPECT_THAT(seen.drawn, ElementsAreArray(Tiles(28, 32)));
    content->rect.anchoredPosition.y = 235 - kContentHeight;
    EXPECT_THAT(NextFrame().drawn, ElementsAreArray(Tiles(0, 5)));
}

TEST_F(GridTest, HiddenOrUnclippedSubtrees) {
    NextFrame();
    // Hidden: neither laid out nor drawn, and laid out again when shown.
    content->SetActive(false);
    Seen seen = NextFrame();
    EXPECT_TRUE(seen.laidOut.empty());
    EXPECT_TRUE(seen.drawn.empty());
    content->SetActive(true);
    EXPECT_THAT(NextFrame().drawn, ElementsAreArray(Tiles(0, 5)));

    // A tile moved into view by code is laid out and drawn at its new place.
    Node* last = content->Child(kTiles - 1);
    last->rect.anchoredPosition = {0, kContentHeight - 2 * kTileHeight};
    seen = NextFrame();
    EXPECT_THAT(seen.drawn, ::testing::Contains(kTiles - 1));
    EXPECT_EQ(last->rect.worldRect.y, 30 + 235 - 2 * kTileHeight);

    // Without its mask the viewport clips nothing: every tile is laid out and drawn again.
    viewport->Get<RectMask2D>()->SetEnabled(false);
    seen = NextFrame();
    EXPECT_EQ(seen.laidOut.size(), size_t(kTiles));
    EXPECT_EQ(seen.drawn.size(), size_t(kTiles));
}

}  // namespace
}  // namespace qm
