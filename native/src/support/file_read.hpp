#pragma once
// Bounded reads of the writer's files. Failures carry only the reason text; each
// command adds its own lead-in.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ruvo {

inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The bound on what one whole read of a configuration file keeps in memory (the
// article's is in support/site_layout.hpp). Files arrive with cloned sites; a
// link to a device or a file that never ends must not exhaust memory.
inline constexpr size_t kConfigSizeLimit = size_t{16} << 20;

// The whole file as UTF-8 text. Links are followed; a folder is refused with
// EISDIR and anything else that is not a regular file (a device, a FIFO, a
// socket) with EINVAL, before a byte is read. A file longer than `limit` bytes,
// or one that never ends, is refused with EFBIG.
Result<std::string> read_text_file(const std::string& path, size_t limit);

// Tells from the bytes read so far how long the wanted start of a file is, or
// npos while it needs more. Called after every read with everything read.
using PrefixEnd = std::function<size_t(std::string_view read_so_far)>;

// The start of a file that `prefix_end` asks for (the whole file when it never
// answers), by the rules of read_text_file: the same refusals by type, and
// EFBIG when the start is longer than `limit` bytes or does not end within it.
// Only the start must be UTF-8; the rest is never read.
Result<std::string> read_text_prefix(const std::string& path, size_t limit, const PrefixEnd& prefix_end);

}  // namespace ruvo
