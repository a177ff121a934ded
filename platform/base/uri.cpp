// RFC 3986 absolute URIs: scheme ":" hier-part [ "?" query ] [ "#" fragment ].
#include "platform/base/uri.h"

#include <cctype>
#include <cstring>
#include <optional>

namespace qm::Uri {
namespace {
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
// The test for '\0' comes first because strchr also finds the terminator of its string, so a zero
// byte in the text would otherwise pass as a delimiter.
bool IsSubDelim(char c) { return c != '\0' && std::strchr("!$&'()*+,;=", c) != nullptr; }

// Every character is unreserved, a sub-delimiter, one of `extra`, or a complete %XX escape.
bool AllOf(std::string_view s, const char* extra) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // Both hex digits must lie inside the view: "%41" passes, while "%4" at the end is
            // refused before anything past the end is read.
            if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
            i += 2;
        } else if (!IsUnreserved(c) && !IsSubDelim(c) && (c == '\0' || !std::strchr(extra, c))) {
            return false;
        }
    }
    return true;
}

bool IsIPv4(std::string_view s) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        int value = 0;
        // At most three digits are taken, so value stays at 999 or below; a fourth digit then
        // fails the test for '.' or for the end.
        while (i < s.size() && IsDigit(s[i]) && i - start < 3)
            value = value * 10 + (s[i++] - '0');
        const size_t len = i - start;
        if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
        if (++parts == 4) return i == s.size();
        if (i >= s.size() || s[i] != '.') return false;
        ++i;
    }
}

// Counts 16-bit groups of one to four hex digits. A "::" stands for the missing groups and may
// appear once, since two would leave their lengths open.
bool IsIPv6(std::string_view s) {
    int groups = 0;
    bool elided = false;
    size_t i = 0;
    // A leading "::" is taken here because the loop expects a group to start with a hex digit.
    if (s.substr(0, 2) == "::") {
        elided = true;
        i = 2;
        if (i == s.size()) return true;
    }
    while (i < s.size()) {
        size_t start = i;
        while (i < s.size() && IsHex(s[i]) && i - start < 4)
            ++i;
        if (i < s.size() && s[i] == '.') {  // trailing IPv4 takes two groups
            if (!IsIPv4(s.substr(start))) return false;
            groups += 2;
            i = s.size();
            break;
        }
        if (i == start) return false;
        ++groups;
        if (i == s.size()) break;
        if (s[i] != ':') return false;
        ++i;
        if (i < s.size() && s[i] == ':') {
            if (elided) return false;
            elided = true;
            ++i;
            if (i == s.size()) break;
        } else if (i == s.size()) {
            return false;  // a lone trailing ':'
        }
    }
    // A "::" must replace at least one group, so "1::8" passes with 2 groups, but eight written
    // groups plus "::" do not.
    return elided ? groups <= 7 : groups == 8;
}

bool IsIPvFuture(std::string_view s) {
    if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
    size_t i = 1;
    while (i < s.size() && IsHex(s[i]))
        ++i;
    // Refuses a missing version digit, a missing dot and an empty address after the dot; "v1.a" is
    // the shortest form that passes.
    if (i == 1 || i >= s.size() || s[i] != '.' || i + 1 == s.size()) return false;
    for (char c : s.substr(i + 1))
        if (!IsUnreserved(c) && !IsSubDelim(c) && c != ':') return false;
    return true;
}

// Both members are views into the parsed text and must not outlive it. An absent host means there
// was no "//"; an empty one means "//" came with no name after it.
struct Parts {
    std::string_view scheme;
    std::optional<std::string_view> host;  // set when an authority is present
};

// Cuts the text from the outside in: scheme, fragment, query, authority, then path. Each piece is
// checked against its own set of characters, and the first bad one ends the parse with nullopt.
std::optional<Parts> Parse(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text[0])) return std::nullopt;
    Parts parts;
    parts.scheme = text.substr(0, colon);
    for (char c : parts.scheme)
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;

    std::string_view rest = text.substr(colon + 1);
    std::string_view fragment, query;
    bool hasFragment = false, hasQuery = false;
    // The fragment goes first because it may itself hold a '?': in "a:b#c?d" there is no query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
        hasFragment = true;
    }
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
        hasQuery = true;
    }
    if ((hasFragment && !AllOf(fragment, ":@/?")) || (hasQuery && !AllOf(query, ":@/?")))
        return std::nullopt;

    std::string_view path = rest;
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        path = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

        // Splits at the last '@'. An earlier one stays in the user info, where it is not an
        // accepted character, so "a@b@c" is refused.
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            if (!AllOf(authority.substr(0, at), ":")) return std::nullopt;
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority, port;
        // A bracketed address has colons of its own, so the closing bracket has to be found before
        // a port is looked for. The host keeps its brackets: "[::1]:80" gives "[::1]" and "80".
        if (!authority.empty() && authority[0] == '[') {
            const size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            const std::string_view literal = authority.substr(1, close - 1);
            if (!IsIPv6(literal) && !IsIPvFuture(literal)) return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else {
            if (size_t c = authority.rfind(':'); c != std::string_view::npos) {
                host = authority.substr(0, c);
                port = authority.substr(c + 1);
            }
            // A reg-name also covers dotted IPv4 addresses.
            if (!AllOf(host, "")) return std::nullopt;
        }
        if (port.size() > 5) return std::nullopt;
        int portValue = 0;
        for (char c : port) {
            if (!IsDigit(c)) return std::nullopt;
            portValue = portValue * 10 + (c - '0');
        }
        if (portValue > 65535) return std::nullopt;
        parts.host = host;
    }
    // Path segments: pchar and "/". A path after the scheme alone may not start with "//",
    // which the branch above already took.
    if (!AllOf(path, ":@/")) return std::nullopt;
    return parts;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

bool IsWellFormedAbsolute(std::string_view text) {
    const auto parts = Parse(text);
    if (!parts) return false;
    // Web addresses name a host (RFC 9110): "http://" or "https:foo" is not an address.
    if (IEquals(parts->scheme, "http") || IEquals(parts->scheme, "https"))
        return parts->host && !parts->host->empty();
    return true;
}

std::string Host(std::string_view text) {
    if (!IsWellFormedAbsolute(text)) return "";
    const auto parts = Parse(text);
    std::string host(parts->host.value_or(""));
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}
}  // namespace qm::Uri
