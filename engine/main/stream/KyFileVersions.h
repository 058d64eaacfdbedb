// Scene-graph file versions as the records test them: a.b.c.d, one byte each
// from the most significant, so that versions compare as plain numbers.
#pragma once

#include <cstdint>

constexpr uint32_t KyMakeVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}
