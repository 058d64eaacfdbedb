// Colours of three and four 32-bit float channels.
#pragma once

namespace tov {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    bool operator==(const Color&) const = default;
};

struct ColorA {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const ColorA&) const = default;
};

}  // namespace tov
