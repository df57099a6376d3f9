#pragma once
// Describing received values for error texts, as type and length failures name
// them; the YAML model borrows the number and text forms.
#include <cstddef>
#include <string>
#include <string_view>

#include "support/json_text.hpp"

namespace ruvo {

// The shortest text that reads back to the same double, always with a point or
// an exponent (exponents below 1e-4 and from 1e16 on): 100.0, 0.5, 1e20, -0.0.
std::string shortest_float(double value);

// A text in debug form: quoted, with \" \\ \0 \t \n \r, other non-printable and
// combining characters as \u{hex}.
std::string debug_quoted(std::string_view text);

// What was sent, as type details name it: null, boolean `true`, integer `5`,
// floating point `0.5`, string "x", sequence, map.
std::string describe_json(const Json& value);

// "invalid type: " + what was found + ", expected " + what was wanted.
std::string invalid_type(std::string_view found, std::string_view expected);
inline std::string invalid_type(const Json& found, std::string_view expected) {
    return invalid_type(std::string_view(describe_json(found)), expected);
}
// A Json is constructible from any text, so a description given as a std::string or
// a literal must not be taken for a value to describe.
inline std::string invalid_type(const std::string& found, std::string_view expected) {
    return invalid_type(std::string_view(found), expected);
}
inline std::string invalid_type(const char* found, std::string_view expected) {
    return invalid_type(std::string_view(found), expected);
}

// "invalid length " + the count + ", expected " + what was wanted: an array
// record with too few or too many elements.
std::string invalid_length(size_t count, std::string_view expected);
inline constexpr std::string_view kFewerElements = "fewer elements in array";

}  // namespace ruvo
