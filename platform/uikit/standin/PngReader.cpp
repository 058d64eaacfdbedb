// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The PNG reader behind the loader's PNG state: chunks, the inflated rows
// and their filters, into RGBA rows.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/ImageFiles.h"
#include "platform/uikit/standin/DisplayList.h"

namespace uikit::standin {
namespace {

// Turns the bytes of a PNG file into RGBA pixels in one pass over its chunks and two over its
// pixels. DecodePng first gathers the header, palette and packed data, then checks sides and
// format before it sizes any pixel buffer from them. It inflates the data, undoes each row's
// filter with Paeth's help, and widens each pixel to four bytes. A refusal returns false with a
// short reason in the why string.
uint32_t PngBigEndian(const uint8_t* bytes) {
    // The first three bytes are widened before the shift: as a plain int, a top byte of 0x80 or
    // more would shift into the sign bit.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c, and the order matters to the result. With a=10, b=20, c=15, p
    // is 15 and the distances are 5, 5 and 0, so c wins.
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, ClipImage* image, std::string* why) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        *why = "not a PNG file";
        return false;
    }
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colour = 0;
    bool haveHeader = false, ended = false;
    std::vector<uint8_t> palette, paletteAlpha, packed;
    size_t at = 8;
    while (at + 12 <= size && !ended) {
        const uint32_t length = PngBigEndian(data + at);
        // The loop condition leaves at least 12 bytes here, so the subtraction cannot wrap. Those
        // 12 are the length, type and checksum fields around the body.
        if (length > size - at - 12) {
            *why = "a chunk runs past the file";
            return false;
        }
        const uint8_t* type = data + at + 4;
        const uint8_t* body = data + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) {
                *why = "a bad header";
                return false;
            }
            width = PngBigEndian(body);
            height = PngBigEndian(body + 4);
            depth = body[8];
            colour = body[9];
            if (body[10] != 0 || body[11] != 0) {
                *why = "an unknown compression or filter method";
                return false;
            }
            if (body[12] != 0) {
                *why = "interlaced";
                return false;
            }
            haveHeader = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette.assign(body, body + length);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            paletteAlpha.assign(body, body + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The image data is one zlib stream that may be split at any byte, so the pieces are
            // joined in file order before inflating.
            packed.insert(packed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += size_t{length} + 12;
    }
    if (!haveHeader || !ended) {
        *why = "no header or no end";
        return false;
    }
    if (width == 0 || height == 0 || width > gpu::kMaxImageSide || height > gpu::kMaxImageSide) {
        *why = "sides outside 1..16384";
        return false;
    }
    // Pixels past this many would ask for more memory than a menu image needs.
    constexpr uint64_t kMaxPixels = 4096ull * 4096ull;
    if (uint64_t{width} * height > kMaxPixels) {
        *why = "more than 4096 x 4096 pixels";
        return false;
    }
    uint32_t channels = 0;
    switch (colour) {
        case 0: channels = 1; break;
        case 2: channels = 3; break;
        case 3: channels = 1; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: *why = "an unknown colour type"; return false;
    }
    if (depth != 8) {
        *why = "not 8 bits a channel";
        return false;
    }
    if (colour == 3 && (palette.empty() || palette.size() % 3 != 0)) {
        *why = "a palette image without its palette";
        return false;
    }
    const size_t stride = size_t{width} * channels;
    // Each row carries one filter byte ahead of its pixels: 3 x 2 RGB pixels have a stride of 9
    // and inflate to (9 + 1) * 2 = 20 bytes.
    const size_t rawSize = (stride + 1) * height;
    std::vector<uint8_t> raw(rawSize);
    uLongf rawLength = static_cast<uLongf>(rawSize);
    // rawLength goes in as the room in raw and comes back as the bytes written. A stream that ends
    // early can still return Z_OK, so the length is compared too.
    if (uncompress(raw.data(), &rawLength, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawLength != rawSize) {
        *why = "its pixels do not inflate to its size";
        return false;
    }
    std::vector<uint8_t> rows(stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &rows[y * stride];
        // Filters refer to bytes already restored, so the row above comes from rows, not raw. Rows
        // must therefore be decoded top to bottom.
        const uint8_t* above = y > 0 ? &rows[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int left = i >= channels ? out[i - channels] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int corner = above != nullptr && i >= channels ? above[i - channels] : 0;
            int value = in[i];
            switch (filter) {
                case 0: break;
                case 1: value += left; break;
                case 2: value += up; break;
                // The sum is halved as an int, before any wrap to a byte: left 200 and up 101 give
                // 150. Added to an input of 200 that makes 350, which the cast below stores as 94.
                case 3: value += (left + up) / 2; break;
                case 4: value += Paeth(left, up, corner); break;
                default: *why = "an unknown row filter"; return false;
            }
            out[i] = static_cast<uint8_t>(value);
        }
    }
    // The image is written from here on, and a bad palette index can still fail below, so its
    // contents count only when the result is true.
    image->width = width;
    image->height = height;
    image->rgba.resize(size_t{width} * height * 4);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        const uint8_t* in = &rows[i * channels];
        uint8_t* out = &image->rgba[i * 4];
        switch (colour) {
            case 0: out[0] = out[1] = out[2] = in[0]; out[3] = 255; break;
            case 2: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = 255; break;
            case 3: {
                const size_t entry = in[0];
                // The entry's last byte must lie inside the palette: with 18 bytes, entry 5 ends
                // at 17 and passes, while entry 6 would need byte 20.
                if (entry * 3 + 2 >= palette.size()) {
                    *why = "a pixel past the palette";
                    return false;
                }
                out[0] = palette[entry * 3];
                out[1] = palette[entry * 3 + 1];
                out[2] = palette[entry * 3 + 2];
                // The alpha table may be shorter than the palette; entries past its end are
                // opaque.
                out[3] = entry < paletteAlpha.size() ? paletteAlpha[entry] : 255;
                break;
            }
            case 4: out[0] = out[1] = out[2] = in[0]; out[3] = in[1]; break;
            default: std::memcpy(out, in, 4); break;
        }
    }
    return true;
}

}  // namespace uikit::standin
