// Must NOT compile: a coroutine lambda's closure (and its captures) dies before the task
// resumes, so Task rejects it. CTest compiles this file and expects the static_assert.
#include "platform/scene/task.h"

#include "platform/scene/component.h"

struct Owner final : qm::Component {
    void Start() override {
        int count = 0;
        auto lambda = [&count]() -> qm::Task {
            co_await qm::NextFrame();
            ++count;
        };
        StartTask(lambda());
    }
};
