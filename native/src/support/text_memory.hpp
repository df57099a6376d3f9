#pragma once
// Room for texts of many megabytes: an article's file, its answer, its arguments.
#include <cstddef>
#include <string>

namespace ruvo {

// Makes room for at least `capacity` bytes in `text`, keeping what it holds.
// Every fresh page of memory costs a fault when first written, and for a long
// text those faults cost more than copying the text itself; so the kernel is
// asked to back room of several megabytes with huge pages where it can. That
// is advice only: the text behaves the same either way.
void reserve_text(std::string& text, size_t capacity);

}  // namespace ruvo
