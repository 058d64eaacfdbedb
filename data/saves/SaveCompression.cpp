// Level-9 compression and a bounded inflate.
#include "data/saves/SaveCompression.h"

#include <zlib.h>

#include <climits>

bool TQIsPlausiblePlainLength(uint64_t plainLength, uint64_t compressedLength) {
    return plainLength <= kMaxSavePlainLength && plainLength <= compressedLength * kMaxInflateRatio;
}

bool TQCompressLevel9(const uint8_t* bytes, size_t size, TQSaveBytes& out) {
    if (size > kMaxSavePlainLength || (bytes == nullptr && size > 0)) return false;
    const size_t start = out.size();
    uLongf bound = compressBound(static_cast<uLong>(size));
    out.resize(start + bound);
    const int result = compress2(out.data() + start, &bound, bytes, static_cast<uLong>(size), 9);
    if (result != Z_OK) {
        out.resize(start);
        return false;
    }
    out.resize(start + bound);
    return true;
}

bool TQInflateExactly(const uint8_t* compressed, size_t compressedSize, uint8_t* out,
                      size_t plainLength) {
    if (compressed == nullptr || compressedSize > UINT_MAX || plainLength > UINT_MAX ||
        (out == nullptr && plainLength > 0))
        return false;
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(compressed);
    stream.avail_in = static_cast<uInt>(compressedSize);
    // One byte of room past the promised end tells a stream that is too
    // long from one that fits.
    uint8_t spare = 0;
    // zlib refuses a null output even with no room asked for, and an empty
    // vector's data() may be null: an empty text still needs its stream read.
    stream.next_out = out != nullptr ? out : &spare;
    stream.avail_out = static_cast<uInt>(plainLength);
    int result = inflate(&stream, Z_FINISH);
    if (result == Z_OK || (result == Z_BUF_ERROR && stream.avail_out == 0)) {
        // Full: either only the stream's trailer is left, or more text.
        stream.next_out = &spare;
        stream.avail_out = 1;
        result = inflate(&stream, Z_FINISH);
    }
    const bool whole = result == Z_STREAM_END && stream.total_out == plainLength;
    inflateEnd(&stream);
    return whole;
}
