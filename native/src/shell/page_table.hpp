#pragma once
// The page files compiled into the program, each stored brotli-compressed.
// The build generates the definitions from the page folder.
#include <cstddef>
#include <string_view>

namespace ruvo {

struct PageFile {
    std::string_view key;  // path below the page folder with a leading "/"
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t size;  // bytes once decompressed
};

extern const PageFile kPageFiles[];
extern const std::size_t kPageFileCount;

// The default window icon: 32 by 32 pixels, 8-bit RGBA, rows top to bottom.
extern const unsigned char kWindowIconRgba[32 * 32 * 4];

}  // namespace ruvo
