// How each Direct3D format lives in a GL texture: internal format, the
// format and type of uploads and read-backs (Direct3D's byte order), and
// the swizzle that gives Direct3D's channels (L8 reads as grey, X8R8G8B8
// as opaque).
#pragma once

#include <epoxy/gl.h>

#include "platform/gpu/D3D9Formats.h"

namespace gpu::detail {

struct GlFormat {
    bool supported = false;
    GLenum internalFormat = 0;
    GLenum format = 0;  // upload/read-back format (0 for compressed)
    GLenum type = 0;
    bool compressed = false;
    bool depth = false;
    bool stencil = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

GlFormat GlFormatOf(D3DFORMAT format);

}  // namespace gpu::detail
