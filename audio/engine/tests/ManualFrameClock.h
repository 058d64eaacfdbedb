// An audio frame count the tests step by hand, for the managers that time
// their work against it.
#pragma once

#include <cstdint>

namespace fv_frame_test {

inline uint32_t& ManualFrame() {
    static uint32_t frame = 0;
    return frame;
}

inline uint32_t ReadManualFrame() {
    return ManualFrame();
}

}  // namespace fv_frame_test
