/*
 * Draws a per-run key of 16 random bytes from the operating system and writes it as 20 Z85
 * characters, each 4-byte group becoming 5 characters.
 */
#include "shell/key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "support/os_error.hpp"

namespace ruvo::shell {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    // Each 4 bytes, read big-endian, form one 32-bit value written as five base-85 digits, most
    // significant first. Bytes after the last full group give no output.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        std::uint32_t value = (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
                              (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
        char group[5];
        for (int i = 4; i >= 0; --i) {
            group[i] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

Result<std::string> draw_bridge_key() {
    std::array<std::uint8_t, 16> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill fewer bytes than asked, so the loop continues at the offset. An
        // interrupted call is retried.
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("failed to draw the command bridge key from the operating system: " + os_error_text(errno));
        }
        filled += static_cast<size_t>(got);
    }
    return z85_encode(bytes);
}

}  // namespace ruvo::shell
