// The task scheduler: every started task has a record holding its outermost coroutine (which
// owns the frames of the tasks it awaits), the innermost one to resume, what it waits for, and
// the components it must die with.
#include "platform/scene/task.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/base/check.h"
#include "platform/base/log.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/time.h"

namespace qm {

using A = SceneAccess;

namespace detail {

enum class WaitKind { None, Frame, Seconds, Until };

// One started task. Destroying root ends the whole chain, while leaf is only the place to resume.
// Kill marks a record dead, and RunTasks or KillAllTasks erases it later.
struct TaskRecord {
    uint64_t id = 0;
    Task::Handle root;
    Task::Handle leaf;
    Component* runner = nullptr;
    std::vector<Component*> owners;  // of the root and of each task it awaits right now
    WaitKind wait = WaitKind::None;
    int64_t waitFrame = 0;
    double deadline = 0;
    // Borrowed from the WaitUntil being awaited, so it is good only while that coroutine stays
    // suspended; Resume clears it first.
    const std::function<bool()>* condition = nullptr;
    bool running = false;
    bool stopRequested = false;
    bool dead = false;
};

namespace {
struct Scheduler {
    std::vector<std::unique_ptr<TaskRecord>> records;
    uint64_t nextId = 1;
};
Scheduler& Tasks() { return Engine::Current().Get<Scheduler>(); }

// A component is entered once for each task of the chain it owns, so duplicates are normal. Each
// entry has its own count, and DropRef removes just one.
void AddRef(TaskRecord& r, Component* c) {
    r.owners.push_back(c);
    A::TaskRefs(*c)++;
}

void DropRef(TaskRecord& r, Component* c) {
    auto it = std::find(r.owners.begin(), r.owners.end(), c);
    if (it == r.owners.end()) return;
    r.owners.erase(it);
    A::TaskRefs(*c)--;
}

// A running coroutine cannot be destroyed from within itself, so it is only flagged, and Resume
// calls Kill again once control is back.
void Kill(TaskRecord& r) {
    if (r.dead) return;
    if (r.running) {  // ends when it next suspends
        r.stopRequested = true;
        return;
    }
    // Marked before the frames are destroyed, so a Kill reached from a destructor inside them
    // returns at once.
    r.dead = true;
    for (Component* c : r.owners)
        A::TaskRefs(*c)--;
    r.owners.clear();
    // The runner is counted apart from the owners: a component that starts a task it also owns
    // holds two counts, and both must go.
    if (QM_CHECK(A::TaskRefs(*r.runner) > 0, "a task's runner counts no tasks"))
        A::TaskRefs(*r.runner)--;
    // Destroying the outermost frame destroys the awaited tasks' frames it holds.
    Task::Handle root = std::exchange(r.root, {});
    r.leaf = {};
    if (root) root.destroy();
}

void Resume(TaskRecord& r) {
    r.wait = WaitKind::None;
    r.condition = nullptr;
    r.running = true;
    r.leaf.resume();
    r.running = false;
    if (r.root.done() || r.stopRequested) Kill(r);
}

// A wait begun in frame 10 cannot end before frame 11, even for zero seconds. The small margin
// keeps rounding in the clock from costing a timed wait an extra frame.
bool Ready(const TaskRecord& r) {
    if (Time::FrameCount() <= r.waitFrame) return false;
    switch (r.wait) {
        case WaitKind::Frame: return true;
        case WaitKind::Seconds: return Time::Now() + 1e-7 >= r.deadline;
        case WaitKind::Until: return (*r.condition)();
        case WaitKind::None: return false;
    }
    return false;
}

void SetWait(Task::Handle h, WaitKind kind, double deadline, const std::function<bool()>* cond) {
    TaskRecord* r = h.promise().record;
    if (!r) return;
    r->leaf = h;
    r->wait = kind;
    r->waitFrame = Time::FrameCount();
    r->deadline = deadline;
    r->condition = cond;
}
}  // namespace

// Goes by index because a resumed task may start others and grow the vector; the records
// themselves do not move.
void RunTasks() {
    auto& records = Tasks().records;
    // Tasks started during this loop ran up to their first wait already; they are not visited.
    const size_t n = records.size();
    for (size_t i = 0; i < n; ++i) {
        TaskRecord& r = *records[i];
        if (!r.dead && Ready(r)) Resume(r);
    }
    std::erase_if(records, [](auto& r) { return r->dead; });
}

// The count makes the common case cheap. Otherwise the whole chain ends if the component started
// it or owns any task in it, even one awaited deep inside.
void KillTasksOf(Component& c) {
    if (A::TaskRefs(c) == 0) return;
    for (auto& r : Tasks().records) {
        if (r->dead) continue;
        if (r->runner == &c || std::find(r->owners.begin(), r->owners.end(), &c) != r->owners.end())
            Kill(*r);
    }
}

void KillAllTasks() {
    for (auto& r : Tasks().records)
        Kill(*r);
    std::erase_if(Tasks().records, [](auto& r) { return r->dead; });
}

// A condition counts too, since it must be tested again each frame.
bool AnyTaskWaitsForFrame() {
    for (auto& r : Tasks().records)
        if (!r->dead && (r->wait == WaitKind::Frame || r->wait == WaitKind::Until)) return true;
    return false;
}

// Gives real seconds until a task may need resuming: one game second left at scale 0.5 gives 2.
// Overdue waits give 0, timed waits at scale 0 are left out, and no candidates give an empty
// result.
std::optional<double> NextTaskDeadline() {
    std::optional<double> next;
    for (auto& r : Tasks().records) {
        if (r->dead) continue;
        double in;
        if (r->wait == WaitKind::Frame || r->wait == WaitKind::Until) {
            in = 0;
        } else if (r->wait == WaitKind::Seconds && Time::Scale() > 0) {
            in = std::max(0.0, (r->deadline - Time::Now()) / Time::Scale());
        } else {
            continue;
        }
        if (!next || in < *next) next = in;
    }
    return next;
}

}  // namespace detail

// ---- Coroutine plumbing.

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    // Without a continuation this is the outermost task: control returns to Resume, which sees it
    // done and kills it. Otherwise the finished child's owner no longer ties the chain, and the
    // parent runs on directly.
    promise_type& p = h.promise();
    if (!p.continuation) return std::noop_coroutine();
    if (p.record) {
        detail::DropRef(*p.record, p.owner);
        p.record->leaf = p.continuation;
    }
    return p.continuation;
}

// The exception stops here and the task counts as finished, so a parent awaiting it carries on.
void Task::promise_type::unhandled_exception() noexcept {
    Log::Error("A task ended with an exception");
}

// The child joins its parent's record, so its owner's end now ends the whole chain. Returning its
// handle starts it at once, without waiting for a frame.
std::coroutine_handle<> Task::Awaiter::await_suspend(Handle parent) noexcept {
    promise_type& child = child_.promise();
    child.continuation = parent;
    child.record = parent.promise().record;
    if (child.record) {
        detail::AddRef(*child.record, child.owner);
        child.record->leaf = child_;
    }
    return child_;
}

void NextFrame::await_suspend(Task::Handle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::Frame, 0, nullptr);
}

// The deadline is fixed at suspension in game time: 0.5 seconds asked for at 12.0 ends at 12.5.
void WaitSeconds::await_suspend(Task::Handle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::Seconds, Time::Now() + seconds, nullptr);
}

void WaitUntil::await_suspend(Task::Handle h) const noexcept {
    detail::SetWait(h, detail::WaitKind::Until, 0, &condition);
}

// ---- Component side.

TaskHandle Component::StartTask(Task task) {
    if (!task.Valid() || task.Done()) {
        Log::Error("StartTask: the task is empty or has run already");
        return {};
    }
    if (tornDown_) return {};  // its owner's OnDestroy: nothing may run any more
    // From here the record owns the frame, and Kill destroys it.
    Task::Handle h = task.Release();
    auto& s = detail::Tasks();
    auto record = std::make_unique<detail::TaskRecord>();
    detail::TaskRecord& r = *record;
    r.id = s.nextId++;
    r.root = r.leaf = h;
    r.runner = this;
    taskRefs_++;
    detail::AddRef(r, h.promise().owner);
    h.promise().record = &r;
    // Stored before the first resume, so the task's own code can already find or stop it. It runs
    // up to its first wait inside this call and may be finished when the handle is returned.
    s.records.push_back(std::move(record));
    detail::Resume(r);
    return {r.id};
}

// Only the component that started a task can stop it here; owning it is not enough.
void Component::StopTask(TaskHandle task) {
    if (!task) return;
    for (auto& r : detail::Tasks().records)
        if (r->id == task.id && r->runner == this) detail::Kill(*r);
}

void Component::StopAllTasks() {
    for (auto& r : detail::Tasks().records)
        if (r->runner == this) detail::Kill(*r);
}

// Answers for any component's task. One asked to stop reads as ended even while its code still
// runs, and an erased record gives false.
bool Component::IsRunning(TaskHandle task) const {
    for (auto& r : detail::Tasks().records)
        if (r->id == task.id) return !r->dead && !r->stopRequested;
    return false;
}

}  // namespace qm
