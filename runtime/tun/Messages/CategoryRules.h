// When the framework counts a category as naming a channel.
#pragma once

#include "tov/Messages/Category.h"

namespace tun {

// The two top bits set, bits 0 to 60 not all zero, and not the invalid
// category that marks the absence of one.
inline bool IsUsableCategory(const tov::Category& category) {
    const uint64_t value = category.GetValue();
    return (value >> 62) == 3 && (value & 0x1FFFFFFFFFFFFFFFull) != 0 &&
           category != tov::InvalidCategory;
}

}  // namespace tun
