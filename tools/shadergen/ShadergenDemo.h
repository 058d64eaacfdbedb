// fv_shadergen's work: the text form of a standard program key, and the
// demo that writes the demo material's programs, compiles them on the GL
// device and draws a quad with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace shadergen {

// "%.8X" words joined by "-"; false (with the reason) for anything else.
bool ParseKey(const std::string& key, std::vector<uint32_t>* words, std::string* error);
// The 46 (vertex) or 56 (pixel) lines of a key's descriptor; false when the
// key has too many words.
bool DescribeKey(bool pixel, const std::vector<uint32_t>& words, std::string* text,
                 std::string* error);

// Writes out/<key>.hlsl per program and out/demo.png, and prints each
// program's key, profile, text and uniforms with their registers to `out`.
bool RunDemo(const std::string& folder, FILE* out, std::string* error);

}  // namespace shadergen
