// Writing movie files: the header, the RECT's bit fields and compression.
#include "tools/movie/MovieWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "tools/common/ToolCli.h"

namespace moviegen {
namespace {

// Packs numbers of any width one after another, highest bit first, into a growing byte vector. The
// unused low bits of the last byte stay zero, so whatever is appended to the bytes afterwards
// starts on a byte boundary.
class BitWriter {
public:
    // Takes the lowest "bits" bits of the value, at most 32; with zero bits nothing is written.
    // Writing 15 in 5 bits gives 01111, with the leading zero kept.
    void Write(uint32_t value, uint32_t bits) {
        for (uint32_t i = bits; i-- > 0;) {
            // A new byte is opened only when a bit is about to go into it, so an exact multiple of
            // eight leaves no empty byte behind.
            if (m_used % 8 == 0) m_bytes.push_back(0);
            if ((value >> i) & 1u) m_bytes.back() |= static_cast<uint8_t>(0x80u >> (m_used % 8));
            ++m_used;
        }
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_used = 0;
};

// Bits of the widest of the values as signed fields.
uint32_t FieldBits(const std::initializer_list<int32_t> values) {
    uint32_t bits = 1;
    for (int32_t value : values) {
        // Grows the width until the value lies in the signed range of that width. 640 pixels are
        // 12800 units: 14 bits reach only 8191, so the answer is 15. Stopping at 31 keeps the
        // shift within an int and the width within the 5 bits that WriteMovie gives it.
        uint32_t needed = 1;
        while (needed < 31 && (value >= (1 << (needed - 1)) || value < -(1 << (needed - 1)))) ++needed;
        bits = std::max(bits, needed);
    }
    return bits;
}

}  // namespace

// The length test comes first, because size() - 4 would wrap on a shorter name. The comparison is
// case-sensitive.
bool IsGfxName(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".gfx") == 0;
}

std::vector<uint8_t> WriteMovie(const MovieDescription& movie) {
    // The RECT counts in twentieths of a pixel. The limit is applied before the multiplication, so
    // a huge width cannot wrap; the largest result is 1000000.
    const int32_t xMax = static_cast<int32_t>(std::min<uint32_t>(movie.width, 50000) * 20);
    const int32_t yMax = static_cast<int32_t>(std::min<uint32_t>(movie.height, 50000) * 20);
    BitWriter rect;
    const uint32_t bits = FieldBits({0, xMax, 0, yMax});
    // The width comes first in 5 bits, then the four fields in that width, in the order x min, x
    // max, y min, y max. The default 640 by 360 takes 5 + 4 * 15 = 65 bits, hence 9 bytes.
    rect.Write(bits, 5);
    rect.Write(0, bits);
    rect.Write(static_cast<uint32_t>(xMax), bits);
    rect.Write(0, bits);
    rect.Write(static_cast<uint32_t>(yMax), bits);
    std::vector<uint8_t> body = rect.Bytes();
    // The upper limit is 65535 / 256, so the scaled rate fits two bytes. A rate of 24 becomes
    // 6144, stored low byte first as 00 18 in hex.
    const double rate = std::clamp(movie.frameRate, 0.0, 255.99609375);
    const uint32_t rate88 = static_cast<uint32_t>(std::lround(rate * 256.0));
    body.push_back(static_cast<uint8_t>(rate88 & 0xFF));
    body.push_back(static_cast<uint8_t>(rate88 >> 8));
    const uint32_t frames = std::min<uint32_t>(movie.frameCount, 65535);
    body.push_back(static_cast<uint8_t>(frames & 0xFF));
    body.push_back(static_cast<uint8_t>(frames >> 8));
    body.push_back(0);  // the end tag
    body.push_back(0);

    // Counts the 8 bytes before the body and the body before compression, so it is the same for
    // plain and compressed files. The default movie has 15 body bytes and a length of 23.
    const uint32_t length = static_cast<uint32_t>(body.size() + 8);
    const char* magic = movie.gfx ? (movie.compressed ? "CFX" : "GFX") : (movie.compressed ? "CWS" : "FWS");
    // Made from the magic rather than inserted into an empty vector, which
    // GCC 12 took for a write past its end in optimised builds.
    std::vector<uint8_t> file(magic, magic + 3);
    file.push_back(movie.version);
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(length >> shift));
    if (!movie.compressed) {
        file.insert(file.end(), body.begin(), body.end());
        return file;
    }
    // compress2 needs room for the worst case and then sets packedSize to what it used. Only that
    // many bytes go into the file.
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION);
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packedSize));
    return file;
}

bool WriteMovieFiles(const std::string& path, const MovieDescription& movie, const std::string& script,
                     std::string* reason) {
    // The movie goes first, and a failure there leaves the script unwritten. The script's name
    // keeps the movie's extension: "a.gfx" gets "a.gfx.lua".
    if (!toolcli::WriteFile(path, WriteMovie(movie), reason)) return false;
    if (!script.empty() && !toolcli::WriteFile(path + ".lua", script, reason)) return false;
    return true;
}

}  // namespace moviegen
