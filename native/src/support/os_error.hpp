#pragma once
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ruvo {

// The C library's description of an error number (in the user's locale where
// the C library has a translation), then " (os error N)".
std::string os_error_text(int error_number);

// The failure whose reason is that text.
inline Error os_failure(int error_number) { return fail(os_error_text(error_number)); }

// The fixed reason for a path or argument that holds a NUL character.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";

inline bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace ruvo
