#pragma once
// Step-wise tasks: C++20 coroutines returning Task, started with Component::StartTask.
//
//   Task Game::RemoveAfterSeconds(WeakRef<Node> obj, float seconds) {
//       co_await WaitSeconds(seconds);
//       Destroy(obj);
//   }
//   ... StartTask(RemoveAfterSeconds(marker, 1.5f));
//
// Rules:
//   - A task is a member function of a Component (or a function whose first parameter is the
//     owning component). Anything else — a lambda above all, whose closure and captures die
//     before the task resumes — does not compile. The task dies with that component and with
//     the component it was started on; its frame (locals included) is destroyed with them, so
//     it never runs after either is gone.
//   - Take parameters by value: a reference parameter outlives nothing past the first wait.
//   - Every wait resumes on a later frame, after the frame's Update hooks, in start order.
//   - WaitSeconds counts game time (Time::Now, scaled); the first frame at or past the end
//     resumes the task.
//   - WaitUntil / WaitWhile test their condition at once (no wait when it already holds) and
//     then once per frame.
//   - `co_await OtherTask(...)` runs another task as a step of this one and resumes when it ends.
#include <functional>
#include <type_traits>
#include <utility>
#include "platform/base/coroutine.h"

namespace qm {

class Component;

namespace detail {
struct TaskRecord;
template <class...>
inline constexpr bool kAlwaysFalse = false;
// Whether T is (derived from) Component. A closure type is incomplete inside its own body,
// where std::is_base_of would be a hard error; a failed pointer conversion is not.
template <class T>
inline constexpr bool kIsComponent = requires(std::remove_cvref_t<T>* p,
                                              void (*take)(const Component*)) {
    take(p);
};
}  // namespace detail

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        // Member function of a component: the first argument is the component itself.
        template <class Owner, class... Args,
                  std::enable_if_t<detail::kIsComponent<Owner>, int> = 0>
        promise_type(Owner& self, Args&&...) noexcept
            : owner(const_cast<Component*>(static_cast<const Component*>(&self))) {}
        template <class First, class... Args,
                  std::enable_if_t<!detail::kIsComponent<First>, int> = 0>
        promise_type(First&&, Args&&...) {
            static_assert(detail::kAlwaysFalse<First>,
                          "a Task must be a member function of a Component (not a lambda: its "
                          "captures would die before the task resumes)");
        }
        template <class Never = void>
        promise_type() {
            static_assert(detail::kAlwaysFalse<Never>,
                          "a Task must be a member function of a Component");
        }

        Task get_return_object() noexcept { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        Component* owner = nullptr;
        std::coroutine_handle<promise_type> continuation;  // the task awaiting this one
        detail::TaskRecord* record = nullptr;              // set once started
    };

    Task() = default;
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.done(); }
    Component* Owner() const { return h_ ? h_.promise().owner : nullptr; }

    // Awaiting a task inside another task.
    struct Awaiter {
        explicit Awaiter(Handle child) : child_(child) {}
        bool await_ready() const noexcept { return !child_ || child_.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
        Handle child_;
    };
    Awaiter operator co_await() const& noexcept { return Awaiter(h_); }

    Handle Release() { return std::exchange(h_, {}); }

private:
    explicit Task(Handle h) : h_(h) {}
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// Resume on the next frame.
struct NextFrame {
    NextFrame() {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resume once `seconds` of game time have passed.
struct WaitSeconds {
    explicit WaitSeconds(float seconds_) : seconds(seconds_) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
    float seconds;
};

// Resume on the first frame the condition holds.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> condition_) : condition(std::move(condition_)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
    std::function<bool()> condition;
};

// Resume on the first frame the condition no longer holds.
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> condition_)
        : until([c = std::move(condition_)] { return !c(); }) {}
    bool await_ready() const { return until.await_ready(); }
    void await_suspend(Task::Handle h) const noexcept { until.await_suspend(h); }
    void await_resume() const noexcept {}
    WaitUntil until;
};

}  // namespace qm
