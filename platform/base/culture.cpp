// The cultures' general date-and-time form ("G"), written and read by hand so the text is the
// same on every machine whatever its C library's locales hold.
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/base/clock.h"
#include "platform/base/engine.h"

namespace qm::Culture {
namespace {
struct Form {
    const char* name;
    // Tokens: d dd M MM yyyy h hh H HH mm ss tt; anything else is literal text.
    const char* pattern;
};

// The first entry is the fallback.
constexpr std::array kForms = {
    Form{"en-US", "M/d/yyyy h:mm:ss tt"}, Form{"en-GB", "dd/MM/yyyy HH:mm:ss"},
    Form{"de-DE", "dd.MM.yyyy HH:mm:ss"}, Form{"fr-FR", "dd/MM/yyyy HH:mm:ss"},
    Form{"ja-JP", "yyyy/MM/dd H:mm:ss"},
};

// The culture of the engine context (a reset goes back to en-US).
struct CultureState {
    std::atomic<size_t> form{0};
};
std::atomic<size_t>& CurrentForm() { return Engine::Current().Get<CultureState>().form; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The length of the token at the start of `p` (a run of one pattern letter), 0 for a literal.
size_t TokenLength(std::string_view p) {
    const char c = p[0];
    if (c != 'd' && c != 'M' && c != 'y' && c != 'h' && c != 'H' && c != 'm' && c != 's' &&
        c != 't')
        return 0;
    size_t n = 1;
    while (n < p.size() && p[n] == c)
        ++n;
    return n;
}

void AppendNumber(std::string& out, int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

// Reads `minDigits` to `maxDigits` digits at `pos`.
bool ReadNumber(std::string_view text, size_t& pos, int minDigits, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (n < maxDigits && pos < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

size_t Find(std::string_view name) {
    std::string wanted(name);
    for (char& c : wanted)
        c = c == '_' ? '-' : Lower(c);
    for (size_t i = 0; i < kForms.size(); ++i) {
        std::string have = kForms[i].name;
        for (char& c : have)
            c = Lower(c);
        if (have == wanted) return i;
    }
    return 0;
}
}  // namespace

void Set(std::string_view name) { CurrentForm().store(Find(name)); }
std::string Current() { return kForms[CurrentForm().load()].name; }

void FromEnvironment() {
    // POSIX order: the first of these that is set and not empty names the time locale.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        std::string_view locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));  // "de_DE.UTF-8@euro" -> "de_DE"
        Set(locale);  // "C", "POSIX" and unknown names read as en-US
        return;
    }
    Set("en-US");
}

std::string FormatGeneral(DateTime t) {
    const std::string_view p = kForms[CurrentForm().load()].pattern;
    std::string out;
    for (size_t i = 0; i < p.size();) {
        const size_t n = TokenLength(p.substr(i));
        if (n == 0) {
            out += p[i++];
            continue;
        }
        const int width = static_cast<int>(n);
        switch (p[i]) {
            case 'd': AppendNumber(out, t.Day(), width); break;
            case 'M': AppendNumber(out, t.Month(), width); break;
            case 'y': AppendNumber(out, t.Year(), width); break;
            case 'H': AppendNumber(out, t.Hour(), width); break;
            case 'h': AppendNumber(out, t.Hour() % 12 == 0 ? 12 : t.Hour() % 12, width); break;
            case 'm': AppendNumber(out, t.Minute(), width); break;
            case 's': AppendNumber(out, t.Second(), width); break;
            case 't': out += t.Hour() < 12 ? "AM" : "PM"; break;
        }
        i += n;
    }
    return out;
}

std::optional<DateTime> TryParseGeneral(std::string_view text) {
    const std::string_view p = kForms[CurrentForm().load()].pattern;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int hour12 = -1;  // set when the form has a 12-hour clock
    int pm = -1;
    size_t pos = 0;
    for (size_t i = 0; i < p.size();) {
        const size_t n = TokenLength(p.substr(i));
        if (n == 0) {
            if (pos >= text.size() || text[pos] != p[i]) return std::nullopt;
            ++pos;
            ++i;
            continue;
        }
        // A one-letter token is written with one or two digits, a longer one with exactly n.
        const int minDigits = n == 1 ? 1 : static_cast<int>(n);
        const int maxDigits = n == 1 ? 2 : static_cast<int>(n);
        bool ok = true;
        switch (p[i]) {
            case 'd': ok = ReadNumber(text, pos, minDigits, maxDigits, day); break;
            case 'M': ok = ReadNumber(text, pos, minDigits, maxDigits, month); break;
            case 'y': ok = ReadNumber(text, pos, minDigits, maxDigits, year); break;
            case 'H': ok = ReadNumber(text, pos, minDigits, maxDigits, hour); break;
            case 'h': ok = ReadNumber(text, pos, minDigits, maxDigits, hour12); break;
            case 'm': ok = ReadNumber(text, pos, minDigits, maxDigits, minute); break;
            case 's': ok = ReadNumber(text, pos, minDigits, maxDigits, second); break;
            case 't': {
                if (text.size() - pos < 2 || Lower(text[pos + 1]) != 'm') return std::nullopt;
                const char c = Lower(text[pos]);
                if (c != 'a' && c != 'p') return std::nullopt;
                pm = c == 'p';
                pos += 2;
                break;
            }
        }
        if (!ok) return std::nullopt;
        i += n;
    }
    if (pos != text.size()) return std::nullopt;
    if (hour12 >= 0) {
        if (hour12 < 1 || hour12 > 12 || pm < 0) return std::nullopt;
        hour = hour12 % 12 + (pm == 1 ? 12 : 0);
    }
    return DateTime::FromParts(year, month, day, hour, minute, second);
}

}  // namespace qm::Culture
