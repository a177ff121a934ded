#pragma once
// Every data test starts from an empty in-memory preferences store, a quiet log, a frozen
// local clock, no progress owner and the offline game-services client.
#include <gtest/gtest.h>

#include <memory>

#include "data/game_manager.h"
#include "platform/base/clock.h"
#include "platform/base/engine.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/services/game_services.h"
#include "platform/services/offline_game_services.h"

namespace qm {

class DataTest : public ::testing::Test {
protected:
    // A fresh engine context holds exactly that: the memory store, no owner, the offline
    // client; the clock is then frozen.
    void SetUp() override {
        Engine::Current().Reset();
        Log::SetEcho(false);
        Clock::SetManual(*DateTime::FromParts(2026, 3, 14, 9, 26, 53));
    }
    void TearDown() override {
        Engine::Current().Reset();
        Log::SetEcho(true);
    }
};

}  // namespace qm
