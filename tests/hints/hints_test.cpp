// The hint stock in the game scene: filling on a first start, the refill over time carried
// across closing the game through "Hint" and "HintCount", the refill bar, stored values that
// make no sense, and the hint button: spending, the sound, the markers on both pictures.
#include "game/diff.h"
#include "game/game.h"
#include "hints/hint.h"
#include "hints/hint_control.h"
#include "platform/base/clock.h"
#include "platform/scene/screen.h"
#include "platform/ui/graphic.h"
#include "tests/game/game_fixture.h"

namespace qm {
namespace {

using HintStock = GameSceneTest;
using HintButton = GameSceneTest;

const DateTime kT = Harness::StartDate();  // the harness's clock at start

// The tests compare refill dates as this text, the form in which they expect "Hint" to be stored.
std::string DateText(DateTime t) { return Culture::FormatGeneral(t); }
// "Hint" holds the text of the minimum date when no refill runs, so a full stock is recognised by
// this value and not by a missing key.
const std::string kNoRefill = DateText(DateTime::MinValue());

// The bar is judged by its group's alpha: 1 while a refill runs, 0 when there is nothing to
// refill.
float BarAlpha(Harness& h) { return h.Find("HintBar")->Get<CanvasGroup>()->alpha; }
// The fill is the inner bar's right offset divided by the whole bar's width, so half a period
// gives 0.5.
float BarFill(Harness& h) {
    return h.Find("HintBarInner")->rect.OffsetMax().x / h.Find("HintBar")->RectSize().x;
}

// Markers ("hint") below each difference of both pictures, in list order.
std::vector<int> Markers(const std::vector<WeakRef<Node>>& diffs) {
    // One entry per difference, zeros included, so the results for the two pictures can be
    // compared index by index.
    std::vector<int> out;
    for (const auto& d : diffs) {
        // A marker already due for destruction can still be among the children, so it is left out
        // of the count.
        int n = 0;
        for (const auto& child : d->Children())
            if (child->Name() == "hint" && !child->IsDestroyPending()) ++n;
        out.push_back(n);
    }
    return out;
}

struct StockCase {
    const char* what;
    // Text and not a number, so that a missing key can be told apart from a stored "0".
    const char* hintCount;  // nullptr: no key
    std::string hint;       // "" : no key
    std::string label;
    std::string storedHint;  // "Hint" after the start
    float barAlpha;
    // Compared only in rows where barAlpha is above 0.
    float barFill;
};

TEST_F(HintStock, StartsFromWhatWasStoredAndAddsThePeriodsThatPassed) {
    // The rows rest on a period of 30 s and a stock of 7. From 0 hints, 100 s holds three whole
    // periods: 3 hints are added, the start moves on 90 s to 10 s ago, and the bar stands at
    // 10/30. From 4 hints, 1000 s holds 33 periods but only 3 are needed, so the refill ends. The
    // oversized count is cut to 7, yet its refill of 10 s keeps running.
    const StockCase cases[] = {
        {"a fresh install fills the stock", nullptr, "", "7/7", "", 0, 0},
        {"reopened 100 s into a refill from 0", "0", DateText(kT.AddSeconds(-100)), "3/7",
         DateText(kT.AddSeconds(-10)), 1, 1.0f / 3},
        {"reopened 1000 s into a refill from 4", "4", DateText(kT.AddSeconds(-1000)), "7/7",
         kNoRefill, 0, 0},
        {"less than a period: nothing yet", "2", DateText(kT.AddSeconds(-15)), "2/7",
         DateText(kT.AddSeconds(-15)), 1, 0.5f},
        {"a date that does not parse counts as no refill", "2", "31.12.2023 kl. 10", "7/7",
         "31.12.2023 kl. 10", 0, 0},
        // Stored values that make no sense are brought back into range.
        {"a negative count", "-5", DateText(kT.AddSeconds(-10)), "0/7",
         DateText(kT.AddSeconds(-10)), 1, 1.0f / 3},
        {"an oversized count", "50", DateText(kT.AddSeconds(-10)), "7/7",
         DateText(kT.AddSeconds(-10)), 1, 1.0f / 3},
        {"a refill start in the future (clock moved back) restarts it now", "3",
         DateText(kT.AddSeconds(365.0 * 24 * 3600)), "3/7", DateText(kT), 1, 0},
        {"a start long ago adds at most a full stock", "1",
         DateText(DateTime::FromParts(1, 1, 1, 0, 0, 1).value()), "7/7", kNoRefill, 0, 0},
    };
    for (const StockCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeHarness({});
        // Both keys have to be in place before LoadGame, since the stock is worked out from them
        // when the scene starts.
        if (c.hintCount) h->Prefs().SetInt("HintCount", std::stoi(c.hintCount));
        if (!c.hint.empty()) h->Prefs().SetString("Hint", c.hint);
        ASSERT_TRUE(LoadGame());
        h->Step();
        EXPECT_EQ(h->Text("ButtonHint/Count"), c.label);
        EXPECT_EQ(h->Prefs().GetString("Hint"), c.storedHint);
        // The corrected count has to be written back too: after -5 or 50 the preference must agree
        // with the count in memory.
        EXPECT_EQ(h->Prefs().GetInt("HintCount"), HintControl::Instance->HintCount());
        EXPECT_EQ(BarAlpha(*h), c.barAlpha);
        if (c.barAlpha > 0) {
            // A tolerance of 0.02 is 0.6 s of a 30 s period, which leaves room for the frame
            // stepped after loading.
            EXPECT_NEAR(BarFill(*h), c.barFill, 0.02f);
        }
    }
}

TEST_F(HintStock, TheRefillRunsAcrossAClosedGame) {
    Open();
    ASSERT_TRUE(h->TapNode("ButtonHint"));
    EXPECT_EQ(h->Text("ButtonHint/Count"), "6/7");
    // The game is closed and started again 100 s later: the one used hint is back.
    const std::string hint = h->Prefs().GetString("Hint");
    // Both values are read before MakeHarness replaces the harness, then put into the new one by
    // hand.
    const int count = h->Prefs().GetInt("HintCount");
    MakeHarness({});
    // The clock is moved before loading, so the scene sees the 100 s as time spent closed. Three
    // periods fit in, but only one hint is missing and the surplus is dropped.
    h->SetNow(kT.AddSeconds(100));
    h->Prefs().SetString("Hint", hint);
    h->Prefs().SetInt("HintCount", count);
    ASSERT_TRUE(LoadGame());
    EXPECT_EQ(h->Text("ButtonHint/Count"), "7/7");
    EXPECT_EQ(h->Prefs().GetString("Hint"), kNoRefill);
}

TEST_F(HintButton, SpendsOneMarksOneDifferenceOnBothPicturesAndRefills) {
    Open();
    Game& game = *Game::Instance;
    ASSERT_TRUE(h->TapNode("ButtonHint"));
    EXPECT_EQ(h->Text("ButtonHint/Count"), "6/7");
    EXPECT_EQ(h->Prefs().GetInt("HintCount"), 6);
    EXPECT_EQ(h->Prefs().GetString("Hint"), DateText(Clock::Now())) << "the refill starts";
    EXPECT_EQ(h->SoundsPlayed().back(), "Sounds/hint");
    // Exactly one entry of 1 in the first list, together with equal lists, proves that a single
    // difference is marked and that it has the same index on both pictures.
    std::vector<int> a = Markers(game.diffA), b = Markers(game.diffB);
    EXPECT_EQ(std::count(a.begin(), a.end(), 1), 1);
    EXPECT_EQ(a, b) << "the same difference on both pictures";
    EXPECT_EQ(game.FoundDiff(), 0) << "a hint finds nothing";
    EXPECT_EQ(BarAlpha(*h), 1);

    // The two waits, 1.4 s and then 1.6 s in total, enclose the marker's life of 1.5 s from both
    // sides.
    h->Wait(1.4);
    EXPECT_EQ(Markers(game.diffA), a);
    h->Wait(0.2);
    // The earlier vector is a snapshot, so the markers have to be counted again.
    a = Markers(game.diffA);
    EXPECT_EQ(std::count(a.begin(), a.end(), 1), 0) << "gone after 1.5 s";

    // A second hint while the refill runs keeps its start.
    const std::string start = h->Prefs().GetString("Hint");
    ASSERT_TRUE(h->TapNode("ButtonHint"));
    EXPECT_EQ(h->Text("ButtonHint/Count"), "5/7");
    EXPECT_EQ(h->Prefs().GetString("Hint"), start);

    // The refill follows the local clock (game time need not pass).
    h->AdvanceClock(30);
    // Moving the clock alone changes no label; a frame has to run for the stock to be brought up
    // to date. The first 30 s take it from 5 to 6, the next 30 s fill it and end the refill.
    h->Step();
    EXPECT_EQ(h->Text("ButtonHint/Count"), "6/7");
    h->AdvanceClock(30);
    h->Step();
    EXPECT_EQ(h->Text("ButtonHint/Count"), "7/7");
    EXPECT_EQ(h->Prefs().GetString("Hint"), kNoRefill);
    EXPECT_EQ(BarAlpha(*h), 0);
}

TEST_F(HintButton, AnEmptyStockDoesNothingAndAllFoundStillSpends) {
    MakeHarness({});
    // Five seconds is less than a period, so loading adds nothing and the stock is still 0 at the
    // tap. The tap must also leave this start as it is.
    const std::string running = DateText(kT.AddSeconds(-5));
    h->Prefs().SetInt("HintCount", 0);
    h->Prefs().SetString("Hint", running);
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(h->TapNode("ButtonHint"));
    EXPECT_EQ(h->Text("ButtonHint/Count"), "0/7");
    EXPECT_EQ(h->Prefs().GetInt("HintCount"), 0);
    EXPECT_EQ(h->Prefs().GetString("Hint"), running);
    EXPECT_TRUE(h->SoundsPlayed().empty());

    Open();
    Game& game = *Game::Instance;
    // The flag is set directly on both lists, which leaves no difference to mark without playing
    // through the level.
    for (auto* list : {&game.diffA, &game.diffB})
        for (const auto& d : *list)
            d->Get<Diff>()->clicked = true;
    ASSERT_TRUE(h->TapNode("ButtonHint"));
    // The hint is spent and its sound played although no marker appears.
    EXPECT_EQ(h->Text("ButtonHint/Count"), "6/7");
    EXPECT_EQ(h->SoundsPlayed().back(), "Sounds/hint");
    std::vector<int> a = Markers(game.diffA), b = Markers(game.diffB);
    EXPECT_EQ(std::count(a.begin(), a.end(), 1) + std::count(b.begin(), b.end(), 1), 0);
}

TEST_F(HintButton, TheMarkerIsAnEighthOfTheLongerSideCentredOnTheDifference) {
    // The longer side is 1920 in both orientations, so the marker measures 1920 / 8 = 240 each
    // time, and its corner lies 120 from the difference's centre on both axes.
    for (auto [w, hgt] : {std::pair{1080, 1920}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(hgt));
        Open({.width = w, .height = hgt});
        Game& game = *Game::Instance;
        ASSERT_TRUE(h->TapNode("ButtonHint"));
        h->Step();
        int marks = 0;
        for (auto* list : {&game.diffA, &game.diffB})
            for (const auto& d : *list)
                if (Node* mark = d->FindChild("hint")) {
                    ++marks;
                    qm::Rect r = mark->WorldRect();
                    EXPECT_NEAR(r.width, 240, 1);
                    EXPECT_NEAR(r.height, 240, 1);
                    Vec2 c = d->WorldRect().Center();
                    EXPECT_NEAR(r.x, c.x - 120, 1);
                    EXPECT_NEAR(r.y, c.y - 120, 1);
                    EXPECT_EQ(mark->Layer(), "UI");
                }
        // One marker per picture. Without this count the checks inside the loop would pass even if
        // no marker had been found.
        EXPECT_EQ(marks, 2);
    }
}

}  // namespace
}  // namespace qm
