#pragma once
// The browser build's tests run under node in one single-threaded process: nothing there can
// fork, spawn a program or start a thread. Tests of exactly that skip, saying why.
#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define QM_SKIP_WITHOUT_PROCESSES() \
    GTEST_SKIP() << "the browser build has no threads, forks or other programs"
#else
#define QM_SKIP_WITHOUT_PROCESSES() static_cast<void>(0)
#endif
