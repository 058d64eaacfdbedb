// Stand-in of the Flash UI player kit until a real kit is available to build with.
// Reading a movie file's header: magic, length, the frame RECT, rate and count.
#include "platform/uikit/standin/MovieHeader.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

namespace uikit::standin {
namespace {

// Bits of the RECT, most significant first.
class BitReader {
public:
    // Keeps only the pointer, so the bytes must outlive the reader; in ReadMovieHeader both come
    // from the same buffer.
    BitReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    // Appends one bit at a time, shifting earlier bits up, so the first bit read ends as the
    // highest. Running out of bytes returns false with *out unwritten, though m_bit has already
    // moved past the bits that were there. A count of 0 succeeds and gives 0.
    bool Read(uint32_t count, uint32_t* out) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (m_bit / 8 >= m_size) return false;
            value = (value << 1) | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1u);
            ++m_bit;
        }
        *out = value;
        return true;
    }
    bool ReadSigned(uint32_t count, int32_t* out) {
        uint32_t raw = 0;
        if (!Read(count, &raw)) return false;
        // Sign extension: when the field's top bit is set, every bit above the field is filled.
        // With count 5, raw 11110 (30) becomes 0xFFFFFFFE, which is -2. Count 32 is left out
        // because shifting a 32-bit value by 32 is undefined.
        if (count > 0 && count < 32 && (raw & (1u << (count - 1))) != 0) raw |= ~((1u << count) - 1);
        *out = static_cast<int32_t>(raw);
        return true;
    }
    // Rounds up to whole bytes, because the fields after the RECT start on a byte boundary. Four
    // 15-bit fields take 5 + 60 = 65 bits, so 9 bytes.
    size_t BytesUsed() const { return (m_bit + 7) / 8; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_bit = 0;
};

bool Inflate(const uint8_t* source, size_t size, uint8_t* out, size_t outSize) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(outSize);
    const int result = inflate(&stream, Z_FINISH);
    // Success means the output buffer was filled exactly. Z_BUF_ERROR counts too, since zlib
    // answers it when the buffer is full before the stream has ended; a stream that ends early
    // leaves avail_out above 0 and fails.
    const bool whole = (result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK) &&
                       stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
}

}  // namespace

bool ReadMovieHeader(const uint8_t* bytes, size_t size, bool gfx, MovieInfo* info, std::string* reason) {
    // Gives every refusal one exit: the reason is stored only if the caller wants it. *info is
    // filled after the last check, so a refused file leaves it untouched.
    auto refuse = [&](const char* why) {
        if (reason != nullptr) *reason = why;
        return false;
    };
    if (size < kMovieHeaderSize) return refuse("shorter than its header");
    const char* plain = gfx ? "GFX" : "FWS";
    const char* packed = gfx ? "CFX" : "CWS";
    bool compressed = false;
    if (std::memcmp(bytes, packed, 3) == 0) {
        compressed = true;
    } else if (std::memcmp(bytes, plain, 3) != 0) {
        return refuse(gfx ? "unknown magic (not GFX or CFX)" : "unknown magic (not FWS or CWS)");
    }
    // Little-endian. The top byte is widened to unsigned first, so that a value of 128 or more is
    // not shifted into the sign bit of an int.
    const uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    // The smallest body is 5 bytes: one byte of RECT whose field width is 0, then two bytes of
    // rate and two of count.
    if (length < kMovieHeaderSize + 5) return refuse("length below the header");
    if (length > kMaxMovieLength) return refuse("length past 64 MiB");
    // The inflated body is written whole before it is read, so its buffer is
    // not cleared first (megabytes of a large movie).
    std::unique_ptr<uint8_t[]> body;
    const uint8_t* rest = bytes + kMovieHeaderSize;
    size_t restSize = length - kMovieHeaderSize;
    // For a packed file the declared length is the size after inflating, so it sizes the buffer
    // and is not compared with size. For a plain file it must fit in the bytes given; bytes past
    // it are ignored.
    if (compressed) {
        body.reset(new (std::nothrow) uint8_t[restSize]);
        if (body == nullptr) return refuse("no memory for the inflated body");
        if (!Inflate(bytes + kMovieHeaderSize, size - kMovieHeaderSize, body.get(), restSize))
            return refuse("body does not inflate to its length");
        rest = body.get();
    } else if (size < length) {
        return refuse("shorter than its length");
    }
    BitReader bits(rest, restSize);
    uint32_t fieldBits = 0;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    if (!bits.Read(5, &fieldBits) || !bits.ReadSigned(fieldBits, &xMin) || !bits.ReadSigned(fieldBits, &xMax) ||
        !bits.ReadSigned(fieldBits, &yMin) || !bits.ReadSigned(fieldBits, &yMax))
        return refuse("RECT past the end");
    const size_t after = bits.BytesUsed();
    if (after + 4 > restSize) return refuse("frame rate and count past the end");
    if (xMax < xMin || yMax < yMin) return refuse("RECT of negative size");
    info->version = bytes[3];
    info->fileLength = length;
    info->width = static_cast<int32_t>((static_cast<int64_t>(xMax) - xMin) / 20);
    info->height = static_cast<int32_t>((static_cast<int64_t>(yMax) - yMin) / 20);
    // The low byte is the fraction and comes first: bytes 0x80, 0x18 give 24 + 128/256 = 24.5.
    info->frameRate = static_cast<float>(rest[after + 1]) + static_cast<float>(rest[after]) / 256.0f;
    info->frameCount = rest[after + 2] | (rest[after + 3] << 8);
    info->compressed = compressed;
    info->gfx = gfx;
    return true;
}

}  // namespace uikit::standin
