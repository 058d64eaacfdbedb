// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The header of a movie file as the stand-in loader reads it: "FWS" (plain)
// or "CWS" (zlib after byte 8), and for ".gfx" files the same layout with
// "GFX" or "CFX"; then the version, the file length, the frame RECT in
// twips, the frame rate in 8.8 and the frame count. Tags after the header
// are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/uikit/Kit.h"

namespace uikit::standin {

// The longest movie file the loader takes (its declared length).
inline constexpr uint32_t kMaxMovieLength = 64u << 20;
inline constexpr uint32_t kMovieHeaderSize = 8;

// False with the reason when the bytes are no movie of that flavour
// (`gfx`: the kit's own magic). Compressed bodies are inflated whole.
bool ReadMovieHeader(const uint8_t* bytes, size_t size, bool gfx, MovieInfo* info, std::string* reason);

}  // namespace uikit::standin
