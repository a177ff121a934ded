#pragma once
// Web addresses (RFC 3986).
#include <string>
#include <string_view>

namespace qm::Uri {
// A well-formed absolute URI: scheme ":" hier-part, with a valid authority when "//" follows.
bool IsWellFormedAbsolute(std::string_view text);
// The host part of a well-formed absolute URI ("https://www.example.org/a" -> "www.example.org"),
// or "" when there is none.
std::string Host(std::string_view text);
}  // namespace qm::Uri
