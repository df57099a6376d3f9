#pragma once
// Where the benchmarks find the shared corpus of real Hugo content: the folder
// RUVO_CORPUS names, or else ../shared/corpus beside the checkout.
#include <stdlib.h>

#include <filesystem>

inline std::filesystem::path corpus_path() {
    if (const char* env = ::getenv("RUVO_CORPUS"); env != nullptr && *env != '\0') return env;
    return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shared" / "corpus";
}
