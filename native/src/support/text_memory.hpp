#pragma once
// Room for texts of many megabytes: an article's file, its answer, its arguments,
// a program's captured output. The one place that advises the kernel on huge pages.
#include <cstddef>
#include <string>

namespace ruvo {

// Room of at least this size is worth backing with huge pages: below it the
// faults are few and a huge page would mostly stay unused.
inline constexpr size_t kHugePageAdviceFrom = size_t{4} << 20;

// Asks the kernel to back the whole pages within `length` bytes from `start`
// with huge pages where it can. That is advice only: the memory behaves the
// same either way, and a refusal costs only speed.
void advise_huge_pages(const void* start, size_t length);

// Makes room for at least `capacity` bytes in `text`, keeping what it holds.
// Every fresh page of memory costs a fault when first written, and for a long
// text those faults cost more than copying the text itself; so room of
// kHugePageAdviceFrom or more is advised to be backed by huge pages.
void reserve_text(std::string& text, size_t capacity);

}  // namespace ruvo
