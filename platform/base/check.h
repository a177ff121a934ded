#pragma once
// QM_CHECK(condition, message): an engine invariant, something only a fault in the engine or
// the game's code can break. Outside input (a file, a server's answer, the player, a script)
// never reaches a check: readers and parsers answer it with an error instead.
//
// The macro is an expression worth the condition, so the caller keeps a way on:
//
//     if (!QM_CHECK(refs > 0, "task reference count below zero")) return;
//
// When the condition is false it writes one error line to the log,
// "Check failed: <condition> (<file>:<line>): <message>", and then
//   - in development builds (NDEBUG not defined: the dev preset and the tests) stops the
//     program at once (std::abort), so the fault shows where it happens;
//   - in release builds carries on: the macro is false and the caller takes its way out.
// A translation unit may decide for itself by defining QM_CHECK_STOPS (0 or 1) first.
#include <string_view>

#ifndef QM_CHECK_STOPS
#ifdef NDEBUG
#define QM_CHECK_STOPS 0
#else
#define QM_CHECK_STOPS 1
#endif
#endif

namespace qm::detail {
// Logs the failure; stops when `stop`, else returns false.
bool CheckFailed(std::string_view condition, std::string_view message, const char* file, int line,
                 bool stop);
}  // namespace qm::detail

#define QM_CHECK(condition, message) \
    (static_cast<bool>(condition)    \
         ? true                      \
         : ::qm::detail::CheckFailed(#condition, message, __FILE__, __LINE__, QM_CHECK_STOPS))
