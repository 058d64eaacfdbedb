// Movie files for the UI kit, written by us: the header the loader reads
// (magic, version, length, frame RECT, frame rate, frame count) and an end
// tag; plain or zlib-compressed after byte 8, in the ".swf" flavour
// ("FWS"/"CWS") or the kit's ".gfx" one ("GFX"/"CFX"). Tests, benchmarks
// and fv_movie make their movies with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moviegen {

struct MovieDescription {
    uint32_t width = 640;      // pixels
    uint32_t height = 360;
    double frameRate = 24.0;   // 0 to 255.996, stored in 8.8
    uint32_t frameCount = 1;   // at most 65535
    bool compressed = false;
    bool gfx = false;          // the kit's flavour
    uint8_t version = 10;
};

// The file's bytes.
std::vector<uint8_t> WriteMovie(const MovieDescription& movie);
// Whether a file name asks for the kit's flavour (ends in ".gfx").
bool IsGfxName(const std::string& path);
// Writes the movie and, when `script` is not empty, its script beside it
// (the file's name with ".lua"); false with the reason.
bool WriteMovieFiles(const std::string& path, const MovieDescription& movie, const std::string& script,
                     std::string* reason);

}  // namespace moviegen
