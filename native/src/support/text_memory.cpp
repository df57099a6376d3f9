#include "support/text_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ruvo {

void advise_huge_pages(const void* start, size_t length) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t>(start);
    const uintptr_t begin = (first + page - 1) / page * page;
    const uintptr_t end = (first + length) / page * page;
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void reserve_text(std::string& text, size_t capacity) {
    if (capacity <= text.capacity()) return;
    if (capacity < kHugePageAdviceFrom) return text.reserve(capacity);
    // A page more than asked for: the closing bytes that usually follow a long
    // text (a quote, a brace) must not move it all to a larger place.
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    text.reserve(capacity + page);
    // Only the pages not written yet: the bytes kept have been copied already.
    advise_huge_pages(text.data() + text.size(), text.capacity() - text.size());
}

}  // namespace ruvo
