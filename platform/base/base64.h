// Base64 (RFC 4648, with padding): how the game service carries a saved game's bytes in JSON.
#pragma once

#include <optional>
#include <string>

namespace qm {

std::string Base64(const std::string& bytes);
// The bytes of a Base64 text, read up to its first "="; nullopt when it holds anything outside
// the alphabet.
std::optional<std::string> FromBase64(const std::string& text);

}  // namespace qm
