// A 2-component vector of 32-bit floats.
#pragma once

namespace tov {

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const Point2&) const = default;
};

}  // namespace tov
