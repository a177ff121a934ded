/*
 * Decides whether an expectation holds and words the result. The Compare functions each take an
 * actual value and the wanted text and return an ExpectOutcome, which FormatFailure joins with the
 * command's source line into the printed message. PrefValueText and Quoted keep the spelling of
 * values the same across these messages, and PrefsJson uses the first of them too when it writes
 * the whole store.
 */
#include "platform/app/expect.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/float_text.h"

namespace qm {
namespace {

std::optional<double> Number(std::string_view text) { return ParseDouble(text); }

// Log lines shown after a failed `expect log`: enough to see what happened last.
constexpr size_t kLogLinesShown = 5;

}  // namespace

// An absent value fails whatever is wanted, even "", and `missing` then takes the place of the
// actual text.
ExpectOutcome CompareText(const std::optional<std::string>& actual, std::string_view wanted,
                          std::string_view missing) {
    if (!actual) return {false, Quoted(wanted), std::string(missing)};
    return {*actual == wanted, Quoted(wanted), Quoted(*actual)};
}

ExpectOutcome CompareActive(const std::optional<bool>& actual, bool wanted,
                            std::string_view missing) {
    std::string w = wanted ? "true" : "false";
    if (!actual) return {false, w, std::string(missing)};
    return {*actual == wanted, w, *actual ? "true" : "false"};
}

std::string PrefValueText(const PrefsStore::Value& value) {
    if (auto* i = std::get_if<int>(&value)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&value)) return FloatText(*f);
    return std::get<std::string>(value);
}

// The stored type picks the rule, so the wanted text "3" matches both an int 3 and a string "3".
// The type is named in the actual value to tell such cases apart.
ExpectOutcome ComparePref(const PrefsStore& store, std::string_view key, std::string_view wanted) {
    auto it = store.All().find(key);
    if (it == store.All().end()) return {wanted.empty(), Quoted(wanted), "(no such key)"};
    const PrefsStore::Value& value = it->second;
    std::string actual = PrefValueText(value);
    bool ok = false;
    if (auto* i = std::get_if<int>(&value)) {
        auto n = Number(wanted);
        ok = n && *n == static_cast<double>(*i);
        return {ok, std::string(wanted), "int " + actual};
    }
    if (auto* f = std::get_if<float>(&value)) {
        auto n = Number(wanted);
        // The wanted number is narrowed first: 0.1 as a double differs from a stored 0.1f widened
        // to double, but both are equal as floats.
        ok = n && static_cast<float>(*n) == *f;
        return {ok, std::string(wanted), "float " + actual};
    }
    return {actual == wanted, Quoted(wanted), "string " + Quoted(actual)};
}

ExpectOutcome CompareField(const std::optional<nlohmann::json>& actual, std::string_view wanted,
                           std::string_view missing) {
    if (!actual) return {false, std::string(wanted), std::string(missing)};
    const nlohmann::json& a = *actual;
    const std::string shown = a.is_string() ? Quoted(a.get<std::string>()) : a.dump();
    // With exceptions off, text that is not JSON gives a discarded value instead of throwing, so a
    // bare word can still be compared as text below.
    nlohmann::json w = nlohmann::json::parse(wanted, nullptr, false);
    bool ok = false;
    // A text field holding Hello matches both Hello and "Hello". The raw comparison comes first,
    // so a text of 5 also matches a wanted 5, although that parses as a number.
    if (a.is_string())
        ok = a.get<std::string>() == wanted || (w.is_string() && w == a);
    else if (a.is_number() && w.is_number())
        ok = static_cast<float>(a.get<double>()) == static_cast<float>(w.get<double>());
    else
        ok = !w.is_discarded() && w == a;
    return {ok, std::string(wanted), shown};
}

ExpectOutcome CompareLog(const std::vector<LogEntry>& log, std::string_view wanted) {
    for (const LogEntry& entry : log)
        if (entry.text == wanted) return {true, Quoted(wanted), Quoted(wanted)};
    if (log.empty()) return {false, Quoted(wanted), "(the log is empty)"};
    std::string actual = "not logged; the last lines were:";
    // With 8 entries the listing starts at index 3 and shows the last five. The size test keeps
    // the unsigned subtraction from wrapping on a shorter log.
    size_t first = log.size() > kLogLinesShown ? log.size() - kLogLinesShown : 0;
    for (size_t k = first; k < log.size(); ++k)
        actual += "\n    " + Quoted(log[k].text);
    return {false, Quoted(wanted), actual};
}

std::string FormatFailure(std::string_view scriptName, const ScriptCommand& command,
                          const ExpectOutcome& outcome) {
    return std::string(scriptName) + ":" + std::to_string(command.line) + ": " + command.source +
           "\n  wanted: " + outcome.wanted + "\n  actual: " + outcome.actual + "\n";
}

std::string PrefsJson(const PrefsStore& store) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so the keys come out in the order the store iterates
    // them.
    for (const auto& [key, value] : store.All()) {
        if (auto* i = std::get_if<int>(&value))
            json[key] = *i;
        else if (std::holds_alternative<float>(value))
            json[key] = Number(PrefValueText(value)).value_or(0.0);  // 0.1f prints as 0.1
        else
            json[key] = std::get<std::string>(value);
    }
    // Invalid UTF-8 in a stored string becomes a replacement character here; the default handler
    // would throw.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "\"" + std::string(...).
std::string Quoted(std::string_view text) {
    // Parentheses matter: this is one quote character, while braces would make a two-character
    // string. Quotes inside `text` are not escaped.
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

}  // namespace qm
