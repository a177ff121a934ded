#include "platform/base/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qm {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number, whole text. JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?;
// from_chars' (`json` false) also takes leading zeros and a point with digits on one side only
// ("007", "1.", ".5").
bool IsNumber(std::string_view s, bool json) {
    std::size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') ++i;
    const std::size_t start = i;
    while (i < n && Digit(s[i]))
        ++i;
    const std::size_t whole = i - start;
    if (json && (whole == 0 || (whole > 1 && s[start] == '0'))) return false;
    std::size_t fraction = 0;
    if (i < n && s[i] == '.') {
        for (++i; i < n && Digit(s[i]); ++i)
            ++fraction;
        if (json && fraction == 0) return false;
    }
    if (whole + fraction == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= n || !Digit(s[i])) return false;
        while (i < n && Digit(s[i]))
            ++i;
    }
    return i == n;
}

// Reads "d.ddde±x" as printf's %e writes it into its significant digits and exponent.
void SplitScientific(const char* text, std::string& digits, int& exponent) {
    digits.clear();
    const char* p = text;
    for (; *p && *p != 'e'; ++p)
        if (Digit(*p)) digits += *p;
    exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

// Adds `step` (+1 or -1) to a decimal digit string; false when it would change the length.
bool StepDigits(std::string& digits, int step) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (step > 0 && digits[i] < '9') return ++digits[i], true;
        if (step < 0 && digits[i] > '0') {
            --digits[i];
            return !(i == 0 && digits[0] == '0');
        }
        digits[i] = step > 0 ? '0' : '9';
    }
    return false;
}

float ReadBack(const std::string& digits, int exponent) {
    std::string text =
        digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
    return std::strtof(text.c_str(), nullptr);
}

}  // namespace

std::string FloatText(float value) {
    if (std::isnan(value)) return "nan";
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return sign + "inf";
    if (value == 0) return sign + "0";
    const float magnitude = std::fabs(value);

    // The fewest significant digits that read back as the same float; of those the closest.
    // The correctly rounded digits are the closest; next to a power of two the interval that
    // reads back is lopsided, so a neighbour can read back where they do not.
    std::string digits;
    int exponent = 0;
    for (int precision = 0; precision < 9; ++precision) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, double(magnitude));
        SplitScientific(buffer, digits, exponent);
        if (ReadBack(digits, exponent) == magnitude) break;
        bool found = false;
        for (int step : {1, -1}) {
            std::string other = digits;
            if (StepDigits(other, step) && ReadBack(other, exponent) == magnitude) {
                digits = other;
                found = true;
                break;
            }
        }
        if (found) break;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // value = 0.d1d2…dn × 10^(exponent + 1)
    const int n = int(digits.size());
    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;

    std::string fixed;
    if (exponent >= n - 1) {
        // A whole number: of the texts of this length that read back, the exact value is the
        // closest ("1442211692544", not "1442211700000"). Every float this large is an integer.
        char whole[64];
        std::snprintf(whole, sizeof whole, "%.0f", double(magnitude));
        fixed = whole;
    } else if (exponent >= 0) {
        fixed = digits.substr(0, std::size_t(exponent + 1)) + "." +
                digits.substr(std::size_t(exponent + 1));
    } else {
        fixed = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

std::optional<float> ParseFloat(std::string_view text) {
    if (!IsNumber(text, true)) return std::nullopt;
    // strtod then one rounding to float would round twice; strtof rounds once, from the text.
    std::string copy(text);
    errno = 0;
    char* end = nullptr;
    float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || std::isinf(value)) return std::nullopt;
    return value;  // underflow to zero or a subnormal is still the nearest float
}

std::optional<double> ParseDouble(std::string_view text) {
    if (!IsNumber(text, false)) return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<float> ParseFloatLoose(std::string_view text) {
    if (!IsNumber(text, false)) return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace qm
