#pragma once
// What an `expect` line compares, kept apart from the harness so the rules are plain
// functions: each returns whether the expectation holds and the wanted and actual values
// in the form a failure message prints them.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/script.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"

namespace qm {

struct ExpectOutcome {
    bool ok = false;
    std::string wanted;
    std::string actual;
};

// A label's text; `actual` is empty when the node or its label is missing (`missing` says why).
ExpectOutcome CompareText(const std::optional<std::string>& actual, std::string_view wanted,
                          std::string_view missing);
ExpectOutcome CompareActive(const std::optional<bool>& actual, bool wanted,
                            std::string_view missing);
// A stored preference against the wanted text: whole numbers and floats compare as numbers
// (floats to single precision), texts exactly. A missing key matches only "".
ExpectOutcome ComparePref(const PrefsStore& store, std::string_view key, std::string_view wanted);
// A component field or reading as Describe writes it (dump.h) against the wanted text: numbers
// compare to single precision, texts exactly (the wanted text as it stands, or as a quoted
// JSON text), anything else as JSON ([12, 0], true, null). `actual` is empty when the node, the
// component or the field is missing (`missing` says which).
ExpectOutcome CompareField(const std::optional<nlohmann::json>& actual, std::string_view wanted,
                           std::string_view missing);
// The log holds the exact line.
ExpectOutcome CompareLog(const std::vector<LogEntry>& log, std::string_view wanted);

// The text a failed expectation prints:
//   showcase.qms:12: expect text Label "Clicked 1"
//     wanted: "Clicked 1"
//     actual: "Click me"
std::string FormatFailure(std::string_view scriptName, const ScriptCommand& command,
                          const ExpectOutcome& outcome);

// A preference value in the form scripts and failure messages show (floats shortest exact).
std::string PrefValueText(const PrefsStore::Value& value);

// `text` in double quotes, as scripts write texts and failures show them.
std::string Quoted(std::string_view text);
// Every preference as one JSON object, keys sorted.
std::string PrefsJson(const PrefsStore& store);

}  // namespace qm
