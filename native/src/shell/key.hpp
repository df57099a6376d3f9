#pragma once
// The per-run key of the command bridge.
#include <cstdint>
#include <span>
#include <string>

#include "support/result.hpp"

namespace ruvo::shell {

// Z85 (ZeroMQ RFC 32) of bytes whose count is a multiple of four.
std::string z85_encode(std::span<const std::uint8_t> bytes);
// 16 bytes from the operating system's random source, as 20 characters of Z85.
Result<std::string> draw_bridge_key();

}  // namespace ruvo::shell
