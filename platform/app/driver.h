#pragma once
// The scripted driver: runs a parsed script (script.h) on the harness, line by line.
#include <filesystem>
#include <iosfwd>
#include <string_view>

#include "platform/app/harness.h"
#include "platform/app/script.h"

namespace qm {

// Exit codes of a script run.
inline constexpr int kScriptPassed = 0;
inline constexpr int kScriptFailed = 1;     // an expectation or a command failed
inline constexpr int kScriptMalformed = 2;  // the file is missing or does not parse

// Runs every command; stops at the first failure, printing it to `err`. `dump` and `prefs`
// without a file print to `out`. Returns kScriptPassed or kScriptFailed.
int RunScript(Harness& harness, const Script& script, std::string_view scriptName,
              std::ostream& out, std::ostream& err);

// Reads and parses `file`, then runs it on a harness made from `config`, first loading
// `startScene` when one is named.
int RunScriptFile(const std::filesystem::path& file, const HarnessConfig& config, std::ostream& out,
                  std::ostream& err, std::string_view startScene = "");

}  // namespace qm
