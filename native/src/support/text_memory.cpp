#include "support/text_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ruvo {

void reserve_text(std::string& text, size_t capacity) {
    if (capacity <= text.capacity()) return;
    // Below this the faults are few and a huge page would mostly stay unused.
    constexpr size_t kAdvisedFrom = size_t{4} << 20;
    if (capacity < kAdvisedFrom) return text.reserve(capacity);
    // A page more than asked for: the closing bytes that usually follow a long
    // text (a quote, a brace) must not move it all to a larger place.
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    text.reserve(capacity + page);
    // Only the pages not written yet: the bytes kept have been copied already.
    const auto start = reinterpret_cast<uintptr_t>(text.data());
    const uintptr_t begin = (start + text.size() + page - 1) / page * page;
    const uintptr_t end = (start + text.capacity()) / page * page;
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace ruvo
