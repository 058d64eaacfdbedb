// How a text appended piece by piece grows: large texts in large steps.
#pragma once

#include <cstddef>

#include "tov/Strings/utf8string.h"

namespace tov {

// Capacity from which a text grows four times over instead of doubling.
inline constexpr size_t kLargeTextBytes = size_t{1} << 20;

// Room in `text` for byteCount more bytes, for a text appended piece by piece.
// Below kLargeTextBytes of capacity it grows as the string always does (it
// doubles); from there it grows to four times its capacity, so that a large
// text is copied about a third of its final size on the way instead of once
// more in whole, and touches about as many new pages as it ends with. The
// capacity beyond what is written is address space: a block this large is
// fresh memory from the heap, and its pages are backed only once written. A
// count no string can hold changes nothing (the append that follows fails as
// it would have).
void ReserveToAppend(utf8string& text, size_t byteCount);

}  // namespace tov
