// fv_xwdcheck SHOT.xwd PICTURE.png [--tolerance N]: a screenshot of a window
// (xwd's file) against the picture the program wrote of the same frame. It
// fails when the shot is blank (one colour everywhere), when the two differ
// in size, or when the mean difference of a channel is above N (0-255,
// default 8). Prints the size, the colours counted and the mean difference.
// Exit 0 when they match, 1 when not or a file cannot be read, 2 for a wrong
// command line.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both readers fill this same layout, so rgb holds width * height * 3 bytes with no padding
// between rows. main relies on that to compare a shot and a picture byte by byte.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top down
};

// Puts the first byte highest whatever the host's own order: 00 00 01 02 gives 258. The caller
// must have four bytes to read.
uint32_t BigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The value of a channel's mask, scaled to 0-255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    // An empty mask has no set bit, so the loop below would have nothing to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint32_t top = mask >> shift;
    // Dividing by the largest value the mask can hold makes a full channel 255 at other depths
    // too. With mask 0xF800 and pixel 0x8000, shift is 11, top is 31 and 16 * 255 / 31 gives 131.
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / top);
}

// xwd's files of a true-colour window (ZPixmap, 24 or 32 bits a pixel).
bool ReadXwd(const char* path, Picture& out, std::string& why) {
    // A folder opens as a stream but throws on its first read.
    std::error_code notFile;
    // The error_code overload reports a failed lookup as false instead of throwing, so a missing
    // path ends here as well.
    if (!std::filesystem::is_regular_file(path, notFile)) {
        why = "is no file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    const std::string text = read.str();
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    // The 25 header fields read below take 4 bytes each, hence 100.
    if (bytes.size() < 100) {
        why = "not an xwd file (too short)";
        return false;
    }
    uint32_t field[25];
    for (int i = 0; i < 25; ++i) field[i] = BigEndian(&bytes[4 * i]);
    const uint32_t headerSize = field[0], version = field[1], format = field[2];
    const uint32_t width = field[4], height = field[5], byteOrder = field[7];
    const uint32_t bitsPerPixel = field[11], bytesPerLine = field[12];
    const uint32_t redMask = field[14], greenMask = field[15], blueMask = field[16],
                   colours = field[19];
    // The order matters: width is held to 16384 before it is multiplied, so the row size in the
    // last test cannot overflow.
    if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 ||
        height == 0 || width > 16384 || height > 16384 ||
        bytesPerLine < width * (bitsPerPixel / 8)) {
        why = "not a true-colour xwd file of a window";
        return false;
    }
    // The pixels follow the header and a colour table of 12 bytes an entry: a 100-byte header with
    // 256 entries puts them at 3172. The sums are 64-bit so that large header values cannot wrap
    // and pass the length test.
    const uint64_t start = uint64_t(headerSize) + uint64_t(colours) * 12u;
    if (start + uint64_t(bytesPerLine) * height > bytes.size()) {
        why = "the xwd file ends before its pixels";
        return false;
    }
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * height * 3);
    const uint32_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are bytesPerLine apart, which may be more than width * step; the bytes left over
        // are skipped.
        const uint8_t* row = &bytes[start + uint64_t(y) * bytesPerLine];
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            for (uint32_t b = 0; b < step; ++b) {
                const uint32_t byte = row[x * step + b];
                // Byte order 0 means lowest byte first. The bytes 11 22 33 (hex) become 0x332211
                // with it and 0x112233 otherwise.
                pixel |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (step - 1 - b));
            }
            uint8_t* rgb = &out.rgb[(size_t(y) * width + x) * 3];
            rgb[0] = Channel(pixel, redMask);
            rgb[1] = Channel(pixel, greenMask);
            rgb[2] = Channel(pixel, blueMask);
        }
    }
    return true;
}

bool ReadPng(const char* path, Picture& out, std::string& why) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        why = image.message;
        return false;
    }
    // Set between the two libpng calls: the first fills in the size, the second converts to this
    // format, whatever the file stores. PNG_IMAGE_SIZE depends on it too, so it must come before
    // the resize.
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        // The message lives inside image, so it is copied out before the image is freed.
        why = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

int Usage(const char* reason) {
    std::fprintf(stderr,
                 "fv_xwdcheck: %s\nusage: fv_xwdcheck SHOT.xwd PICTURE.png [--tolerance N]\n",
                 reason);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: fv_xwdcheck SHOT.xwd PICTURE.png [--tolerance N]\n"
            "  the window's screenshot is not blank and matches the picture within N\n"
            "  (the mean difference of each channel, 0-255, default 8)\n");
        return 0;
    }
    if (argc != 3 && argc != 5) return Usage("needs a screenshot and a picture");
    double tolerance = 8.0;
    if (argc == 5) {
        char* end = nullptr;
        tolerance = std::strtod(argv[4], &end);
        // Text after the number, as in "8x", leaves end short of the terminator and is refused.
        // NaN needs isfinite, since both range comparisons are false for it.
        if (std::strcmp(argv[3], "--tolerance") != 0 || end == argv[4] || *end != '\0' ||
            !std::isfinite(tolerance) || tolerance < 0.0 || tolerance > 255.0) {
            return Usage("--tolerance needs a number from 0 to 255");
        }
    }
    Picture shot, picture;
    std::string why;
    if (!ReadXwd(argv[1], shot, why)) {
        std::fprintf(stderr, "fv_xwdcheck: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::set<uint32_t> colours;
    // Counting stops at 1000 colours, as only one against several decides the result; a blank shot
    // is scanned to its end.
    for (size_t i = 0; i + 2 < shot.rgb.size() && colours.size() < 1000; i += 3)
        colours.insert(uint32_t(shot.rgb[i]) << 16 | uint32_t(shot.rgb[i + 1]) << 8 |
                       shot.rgb[i + 2]);
    std::printf("shot %ux%u, %zu%s colours\n", shot.width, shot.height, colours.size(),
                colours.size() >= 1000 ? " or more" : "");
    // Tested before the picture is opened, so a blank shot fails even if the picture is equally
    // blank.
    if (colours.size() < 2) {
        std::printf("the shot is blank\n");
        return 1;
    }
    if (!ReadPng(argv[2], picture, why)) {
        std::fprintf(stderr, "fv_xwdcheck: %s: %s\n", argv[2], why.c_str());
        return 1;
    }
    std::printf("picture %ux%u\n", picture.width, picture.height);
    // Equal sizes also mean equal rgb lengths, which the shared index below needs.
    if (shot.width != picture.width || shot.height != picture.height) {
        std::printf("the sizes differ\n");
        return 1;
    }
    double sums[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < shot.rgb.size(); ++i)
        sums[i % 3] += std::abs(int(shot.rgb[i]) - int(picture.rgb[i]));
    const double pixels = double(shot.width) * shot.height;
    bool match = true;
    for (int c = 0; c < 3; ++c) {
        const double mean = sums[c] / pixels;
        std::printf("channel %c: mean difference %.2f\n", "RGB"[c], mean);
        // Each channel must pass by itself: means of 12, 0 and 0 fail at tolerance 8 although they
        // average 4. The loop goes on after a failure so that all three are printed.
        match = match && mean <= tolerance;
    }
    std::printf(match ? "the shot matches the picture\n" : "the shot differs from the picture\n");
    return match ? 0 : 1;
}
