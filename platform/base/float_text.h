#pragma once
// Floats as text, the same on every platform: the shortest form that reads back as the same
// float (what std::to_chars writes: fixed or scientific, whichever is shorter, fixed on a tie),
// and a strict reader. Saves, scene dumps and driver checks compare these texts byte for byte,
// and not every standard library we build with has floating-point to_chars/from_chars.
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Shortest round-trip text: "0.1", "1e+10", "3.4028235e+38", "-0", "inf", "nan".
std::string FloatText(float value);

// Reads a whole decimal number in the JSON grammar ("-1.5", "2e-3"; no "+", no leading zeros,
// no spaces, no "inf"/"nan", nothing after it). Every number that rounds to a finite float is
// accepted; what rounds to infinity is not.
std::optional<float> ParseFloat(std::string_view text);

// Reads a whole decimal number as std::from_chars does for a double: an optional "-", digits
// with an optional point ("1.", ".5"), an optional exponent; no "+", spaces or hexadecimal.
// Out-of-range and non-finite values ("1e400", "inf", "nan") are refused.
std::optional<double> ParseDouble(std::string_view text);
// The same, rounded once to a float (not by way of a double).
std::optional<float> ParseFloatLoose(std::string_view text);

}  // namespace qm
