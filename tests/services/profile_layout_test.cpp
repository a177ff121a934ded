// The main menu's profile card: ScreenModal gives it the panel band of the orientation, and its
// picture, name, stars and buttons stay on the card, apart and of a tappable size, from a tall
// phone to a 4:3 tablet and a square window. The sign-in panel on the same canvas stays on the
// screen at each of those shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/screen_modal.h"
#include "menu/main_menu_events.h"
#include "tests/levelmap/scene_fixture.h"

namespace qm {
namespace {

using ProfileLayout = SceneTest;

bool Inside(const qm::Rect& r, const qm::Rect& outer) {
    return r.x >= outer.x - 0.5f && r.y >= outer.y - 0.5f && r.XMax() <= outer.XMax() + 0.5f &&
           r.YMax() <= outer.YMax() + 0.5f;
}

bool Overlap(const qm::Rect& a, const qm::Rect& b) {
    return a.x < b.XMax() - 0.5f && b.x < a.XMax() - 0.5f && a.y < b.YMax() - 0.5f &&
           b.y < a.YMax() - 0.5f;
}

TEST_F(ProfileLayout, TheCardTakesTheBandOfTheOrientationWithItsContentsOnIt) {
    MakeHarness();
    ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
    h->Step();
    ASSERT_TRUE(ScreenModal::Instance);
    EXPECT_EQ(ScreenModal::Instance->Modals().size(), 1u);  // the profile panel, while hidden
    MainMenuEvents::Instance->OpenProfileModal();
    h->Step();
    ASSERT_TRUE(Shown("Modals/CanvasProfile"));
    const Vec2 portraitMin{0, 0.2568f}, portraitMax{1, 0.7438f};
    const Vec2 landscapeMin{0.2568f, 0}, landscapeMax{0.7438f, 1};
    struct Case {
        int width, height;
        Vec2 min, max;
    } cases[] = {
        {1080, 2340, portraitMin, portraitMax},    // a tall phone
        {2340, 1080, landscapeMin, landscapeMax},  // on its side
        {2048, 1536, landscapeMin, landscapeMax},  // a 4:3 tablet on its side
        {1536, 2048, portraitMin, portraitMax},
        {1000, 1000, portraitMin, portraitMax},  // square: portrait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        h->SetScreen(c.width, c.height);
        h->Step();
        Node* card = h->Find("Modals/CanvasProfile/CanvasBg");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->rect.anchorMin, c.min);
        EXPECT_EQ(card->rect.anchorMax, c.max);
        // The card lies in the band, a margin inside it.
        const qm::Rect face = card->WorldRect();
        const qm::Rect band{c.width * c.min.x, c.height * c.min.y, c.width * (c.max.x - c.min.x),
                            c.height * (c.max.y - c.min.y)};
        EXPECT_TRUE(Inside(face, band));
        EXPECT_GT(face.width, band.width * 0.9f);
        EXPECT_GT(face.height, band.height * 0.9f);

        Node* mid = card->FindChild("CanvasMid");
        ASSERT_NE(mid, nullptr);
        std::vector<Node*> parts;
        for (int i = 0; i < mid->ChildCount(); ++i)
            parts.push_back(mid->Child(i));
        ASSERT_EQ(parts.size(), 8u);  // picture, name, stars and the five buttons
        for (size_t i = 0; i < parts.size(); ++i) {
            const qm::Rect r = parts[i]->WorldRect();
            EXPECT_TRUE(Inside(r, face)) << parts[i]->Name();
            // A finger's width high, also where the canvas is scaled down the most.
            EXPECT_GE(r.height, 40) << parts[i]->Name();
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(Overlap(r, parts[j]->WorldRect()))
                    << parts[i]->Name() << " on " << parts[j]->Name();
        }
        // The sign-in card, on the same canvas and fixed in size, stays on the screen.
        Node* signIn = h->Find("Modals/SignIn/CanvasSignIn/Card");
        ASSERT_NE(signIn, nullptr);
        EXPECT_TRUE(Inside(signIn->WorldRect(), qm::Rect(0, 0, float(c.width), float(c.height))));
    }
}

TEST_F(ProfileLayout, TheSignInCardShrinksToFitWideAndShortWindows) {
    MakeHarness();
    ASSERT_TRUE(h->LoadScene("Game/Scenes/MainMenu"));
    h->Step();
    Node* panel = h->Find("Modals/SignIn/CanvasSignIn");
    ASSERT_NE(panel, nullptr);
    panel->SetActive(true);  // as it is shown when the game service asks for a name
    struct Case {
        int width, height;
        bool fullSize;  // the card keeps its own size where it fits
    } cases[] = {
        {1080, 2340, true},
        {2340, 1080, true},
        {3840, 1080, false},  // a 32:9 desktop screen
        {1600, 600, false},   // a short desktop window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        h->SetScreen(c.width, c.height);
        h->Step(2);
        Node* card = h->Find("Modals/SignIn/CanvasSignIn/Card");
        ASSERT_NE(card, nullptr);
        const qm::Rect screen(0, 0, float(c.width), float(c.height));
        EXPECT_TRUE(Inside(card->WorldRect(), screen));
        EXPECT_EQ(card->rect.localScale.x == 1, c.fullSize) << card->rect.localScale.x;
        // Its fields and buttons stay on it.
        for (const char* part :
             {"NameField", "PasswordField", "ButtonSignIn", "ButtonCreate", "ButtonCancel"}) {
            Node* n = card->FindChild(part);
            ASSERT_NE(n, nullptr) << part;
            EXPECT_TRUE(Inside(n->WorldRect(), card->WorldRect())) << part;
        }
    }
}

}  // namespace
}  // namespace qm
