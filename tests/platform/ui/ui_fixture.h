#pragma once
// A screen with one canvas (1 canvas unit = 1 pixel) and helpers that place boxes in it.
#include <gtest/gtest.h>

#include "platform/base/engine.h"
#include "platform/input/input.h"
#include "platform/scene/canvas.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/screen.h"
#include "platform/scene/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"

namespace qm {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Current().Reset();
        Ui::RegisterComponents();
        Screen::SetSize(400, 300);
        canvas = Node::Create("Canvas");
        canvas->Add<Canvas>();
    }
    void TearDown() override { Engine::Current().Reset(); }

    // A node under `parent` whose rectangle is (x, y, w, h) in the parent's units, measured
    // from the parent's lower-left corner.
    static Node* Box(Node* parent, const char* name, qm::Rect r) {
        Node* n = Node::Create(name, parent);
        n->rect.anchorMin = n->rect.anchorMax = {0, 0};
        n->rect.pivot = {0, 0};
        n->rect.anchoredPosition = {r.x, r.y};
        n->rect.sizeDelta = {r.width, r.height};
        return n;
    }
    static Image* ImageBox(Node* parent, const char* name, qm::Rect r) {
        return Box(parent, name, r)->Add<Image>();
    }
    void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i)
            Ui::RunFrame(dt);
    }

    Node* canvas = nullptr;
};

}  // namespace qm
