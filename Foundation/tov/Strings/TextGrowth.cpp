// The growth of texts appended piece by piece.
#include "tov/Strings/TextGrowth.h"

namespace tov {

void ReserveToAppend(utf8string& text, size_t byteCount) {
    const size_t length = text.size();
    const size_t held = text.capacity();
    if (byteCount <= held - length || byteCount > text.max_size() - length) return;
    const size_t factor = held < kLargeTextBytes ? 2 : 4;
    // Dividing max_size() first keeps held * factor from wrapping around. A capacity of 1 MiB
    // becomes 4 MiB, while one just below it only doubles.
    const size_t grown = held <= text.max_size() / factor ? held * factor : text.max_size();
    text.reserve(grown > length + byteCount ? grown : length + byteCount);
}

}  // namespace tov
