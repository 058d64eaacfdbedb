// The Direct3D formats the GL device stores.
#include "platform/gpu/gl/GlFormats.h"

namespace gpu::detail {

// Maps a Direct3D format to the GL storage format, the layout of its pixels in memory and the
// swizzle that makes a shader read the channels Direct3D would give. It is a pure lookup: a fresh
// GlFormat is filled by one switch case and returned by value, with no shared state. Callers must
// look at the supported flag first, since an unlisted format comes back with only that flag
// cleared. The compressed, depth and stencil flags mark formats that need other handling than
// plain colour.
GlFormat GlFormatOf(D3DFORMAT format) {
    GlFormat f;
    f.supported = true;
    // Internal is what GL stores; upload and type describe the client's pixels. The compressed
    // cases bypass this and leave format and type at their defaults, as block data has no
    // per-pixel layout.
    auto set = [&](GLenum internal, GLenum upload, GLenum type) {
        f.internalFormat = internal;
        f.format = upload;
        f.type = type;
    };
    // Each argument names the stored channel, or constant, that a shader reads in that place.
    // Cases that do not call this keep GlFormat's default swizzle.
    auto swizzle = [&](GLint r, GLint g, GLint b, GLint a) {
        f.swizzle[0] = r;
        f.swizzle[1] = g;
        f.swizzle[2] = b;
        f.swizzle[3] = a;
    };
    switch (format) {
        // The _REV types put the first component in the lowest bits, so GL_BGRA matches a word
        // with alpha on top: 0xFF112233 gives blue 0x33, green 0x22, red 0x11 and alpha 0xFF.
        case D3DFMT_A8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV); break;
        case D3DFMT_X8R8G8B8:
            set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
            // The X bits are stored as they come and may hold anything; reading alpha as one hides
            // them, so 0x00112233 is still opaque.
            swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
            break;
        // Red is in the lowest byte here, hence GL_RGBA with the same packed type.
        case D3DFMT_A8B8G8R8: set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV); break;
        case D3DFMT_X8B8G8R8:
            set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV);
            swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
            break;
        // Not a _REV type: the first component takes the top bits, so 0xF800 is pure red.
        case D3DFMT_R5G6B5: set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5); break;
        // Blue is lowest and the single alpha bit highest: 0x8000 is opaque black, 0x7C00 is red
        // with zero alpha.
        case D3DFMT_A1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV); break;
        case D3DFMT_X1R5G5B5:
            set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
            swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
            break;
        case D3DFMT_A4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV); break;
        case D3DFMT_X4R4G4B4:
            set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
            swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
            break;
        case D3DFMT_A2R10G10B10: set(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV); break;
        case D3DFMT_A2B10G10R10: set(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV); break;
        case D3DFMT_A8:
            set(GL_R8, GL_RED, GL_UNSIGNED_BYTE);
            // The one stored channel is the alpha and colour reads black: a byte of 0xFF gives (0,
            // 0, 0, 1).
            swizzle(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
            break;
        case D3DFMT_L8:
            set(GL_R8, GL_RED, GL_UNSIGNED_BYTE);
            // Luminance is stored once in red and repeated to all three colours: a byte of 0xFF
            // reads as opaque white.
            swizzle(GL_RED, GL_RED, GL_RED, GL_ONE);
            break;
        case D3DFMT_A8L8:
            set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE);
            // The luminance byte comes first in memory and lands in red, the alpha byte second and
            // lands in green.
            swizzle(GL_RED, GL_RED, GL_RED, GL_GREEN);
            break;
        case D3DFMT_L16:
            set(GL_R16, GL_RED, GL_UNSIGNED_SHORT);
            swizzle(GL_RED, GL_RED, GL_RED, GL_ONE);
            break;
        case D3DFMT_G16R16: set(GL_RG16, GL_RG, GL_UNSIGNED_SHORT); swizzle(GL_RED, GL_GREEN, GL_ONE, GL_ONE); break;
        case D3DFMT_A16B16G16R16: set(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT); break;
        case D3DFMT_V8U8:
            set(GL_RG8_SNORM, GL_RG, GL_BYTE);
            swizzle(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
            break;
        case D3DFMT_Q8W8V8U8: set(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE); break;
        case D3DFMT_V16U16:
            set(GL_RG16_SNORM, GL_RG, GL_SHORT);
            swizzle(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
            break;
        case D3DFMT_X8L8V8U8:
            // U, V signed and L unsigned do not share one GL format: stored
            // signed, with L read as its signed bits (bump maps use U and V).
            set(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE);
            swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
            break;
        case D3DFMT_R16F:
            set(GL_R16F, GL_RED, GL_HALF_FLOAT);
            // Direct3D reads the channels a float format lacks as one, where GL would give zero
            // for green and blue.
            swizzle(GL_RED, GL_ONE, GL_ONE, GL_ONE);
            break;
        case D3DFMT_G16R16F:
            set(GL_RG16F, GL_RG, GL_HALF_FLOAT);
            swizzle(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
            break;
        case D3DFMT_A16B16G16R16F: set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT); break;
        case D3DFMT_R32F:
            set(GL_R32F, GL_RED, GL_FLOAT);
            swizzle(GL_RED, GL_ONE, GL_ONE, GL_ONE);
            break;
        case D3DFMT_G32R32F:
            set(GL_RG32F, GL_RG, GL_FLOAT);
            swizzle(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
            break;
        case D3DFMT_A32B32G32R32F: set(GL_RGBA32F, GL_RGBA, GL_FLOAT); break;
        case D3DFMT_DXT1:
            // The RGBA variant keeps the one-bit transparency that DXT1 blocks can carry; the RGB
            // one would read them as opaque.
            f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            f.compressed = true;
            break;
        case D3DFMT_DXT3:
            f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            f.compressed = true;
            break;
        case D3DFMT_DXT5:
            f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            f.compressed = true;
            break;
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
            set(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
            f.depth = true;
            break;
        case D3DFMT_D24X8:
            set(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
            f.depth = true;
            break;
        case D3DFMT_D24S8:
        case D3DFMT_D24X4S4:
            set(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
            f.depth = f.stencil = true;
            break;
        case D3DFMT_D32:
            set(GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
            f.depth = true;
            break;
        case D3DFMT_D32F_LOCKABLE:
            set(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
            f.depth = true;
            break;
        case D3DFMT_D24FS8:
            set(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
            f.depth = f.stencil = true;
            break;
        default:
            // Undoes the flag set at the top, so a new case counts as supported without saying so.
            f.supported = false;
            break;
    }
    return f;
}

}  // namespace gpu::detail
