// Records shared by the input layer's DirectInput and XInput interfaces.
#pragma once

#include <cstdint>
#include <cstring>

namespace inputlayer {

// A 16-byte id of a device instance, a product or an object type.
struct Guid {
    uint8_t bytes[16] = {};

    // The first 32-bit word, little-endian: a product id's
    // (product << 16) | vendor.
    uint32_t FirstWord() const {
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    friend bool operator==(const Guid& a, const Guid& b) {
        return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
    }
};

// A product id: (product << 16) | vendor in the first word, then "PIDVID".
inline Guid MakeProductGuid(uint16_t vendor, uint16_t product) {
    Guid guid;
    const uint32_t word = static_cast<uint32_t>(product) << 16 | vendor;
    for (int i = 0; i < 4; ++i) guid.bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    std::memcpy(guid.bytes + 10, "PIDVID", 6);
    return guid;
}

}  // namespace inputlayer
