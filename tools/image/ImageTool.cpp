// fv_image: writes sample images of every reader, and reads, converts and
// shows images through the engine's readers and converter.
//   fv_image samples DIR                       one file per reader variant
//   fv_image dump FILE [OUT.png]               size, format, levels, faces;
//                                              each level of each face as PNG
//   fv_image convert IN OUT.png --format NAME [--mipmaps] [--bump]
//                                              converted, then level 0 as PNG
//   fv_image errors DIR                        the 14 error checkerboards a
//                                              renderer shows, as PNGs
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/render/KyTexture.h"
#include "platform/gpu/ImageFiles.h"
#include "tools/common/ToolCli.h"
#include "tools/image/ImageWriters.h"
#include "tov/System/StaticDataManager.h"

namespace {

using F = KyPixelFormat;

// The command line picks one of four commands, and whichever writes pictures ends in the same two
// steps: LevelRgba turns one level of one face into plain R, G, B, A bytes, and WritePng encodes
// and stores them. Dump and Convert reach these steps through WriteLevels, which also chooses the
// file names, while Errors calls them directly. Samples is the exception and stores the bytes of
// the imagegen writers as they come. One converter, made in Run, is shared by the reading and
// converting commands. main must start the engine's libraries before Run and shut them down after
// it. Failures are reported where they are found and come back as a nonzero exit code.
constexpr toolcli::Tool kTool = {
    "fv_image",
                 "usage: fv_image samples DIR\n"
                 "       fv_image dump FILE [OUT.png]\n"
                 "       fv_image convert IN OUT.png --format NAME [--mipmaps] [--bump]\n"
                 "       fv_image errors DIR\n"
                 "       fv_image --help | --version\n"};

int Usage(const std::string& reason) { return toolcli::UsageError(kTool, reason); }

// GetStandardName gives null for a format outside its table. The result goes straight into
// printf's %s, which must not get a null pointer, so a fixed text stands in.
const char* FormatName(const F& format) {
    const char* name = F::GetStandardName(format);
    return name != nullptr ? name : "(not a standard format)";
}

// The folder a command writes into, made when missing; false says why.
bool MakeFolder(const std::string& dir) {
    // With an error_code the call reports failure without throwing. The error is tested and not
    // the return value, because create_directories also returns false when the folder already
    // exists, which is fine here.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!error) return true;
    std::fprintf(stderr, "fv_image: cannot make the folder %s: %s\n", dir.c_str(), error.message().c_str());
    return false;
}

// A file name in a folder given with or without its closing slash.
std::string InFolder(const std::string& dir, const std::string& name) {
    // Both "out" and "out/" with "a.png" give "out/a.png".
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// ---- samples

int Samples(const std::string& dir) {
    // The samples are built in memory first and then written in order. The first one that fails
    // ends the command, and the files written before it stay in the folder.
    if (!MakeFolder(dir)) return 1;
    // Cells of 8 pixels make a grid of 8 by 6. Its rows start at colours 0, 3, 6, 9, 12 and 15, so
    // the 16 palette entries all appear, the half transparent ones included.
    const imagegen::Picture picture = imagegen::MakePicture(64, 48, 8, true);
    // The DDS samples take a gradient and not the cell picture, as a square of 64 halves evenly
    // down to 1 x 1.
    const std::vector<uint8_t> gradient = imagegen::MakeGradient(64, 64);
    struct Sample {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Sample> samples;
    // The options are filled by position: image type, pixel depth, bits of a map entry, first map
    // index, top row first. A new field in the middle of TgaOptions would shift these values
    // without an error from the compiler where the types still fit.
    struct Tga {
        const char* name;
        imagegen::TgaOptions options;
    } tgas[] = {
        {"tga_type1_8bit_map24", {1, 8, 24}},   {"tga_type1_8bit_map32", {1, 8, 32}},
        {"tga_type1_4bit_map24", {1, 4, 24}},   {"tga_type1_16bit_map16", {1, 16, 16}},
        {"tga_type2_15bit", {2, 15}},           {"tga_type2_24bit", {2, 24}},
        {"tga_type2_32bit_top", {2, 32, 24, 0, true}}, {"tga_type3_grey", {3, 8}},
        {"tga_type9_8bit_map24", {9, 8, 24, 5}}, {"tga_type10_24bit", {10, 24}},
        {"tga_type10_32bit", {10, 32}},         {"tga_type11_grey", {11, 8}},
    };
    for (const Tga& tga : tgas) samples.push_back({std::string(tga.name) + ".tga", imagegen::WriteTga(picture, tga.options)});
    // Four channel counts, two sample sizes and two storage forms give 16 files. Even channel
    // counts get the ending .rgba and odd ones .sgi, so both endings are covered.
    for (uint32_t channels = 1; channels <= 4; ++channels)
        for (uint32_t bytes = 1; bytes <= 2; ++bytes)
            for (bool rle : {false, true})
                samples.push_back({"sgi_" + std::to_string(channels) + "ch_" + std::to_string(bytes) + "byte_" +
                                       (rle ? "rle" : "verbatim") + (channels % 2 == 0 ? ".rgba" : ".sgi"),
                                   imagegen::WriteSgi(picture, channels, bytes, rle)});
    const imagegen::DdsLayout layouts[] = {
        imagegen::DdsLayout::Dxt1, imagegen::DdsLayout::Dxt3, imagegen::DdsLayout::Dxt5,
        imagegen::DdsLayout::R16F, imagegen::DdsLayout::G16R16F, imagegen::DdsLayout::A16B16G16R16F,
        imagegen::DdsLayout::R32F, imagegen::DdsLayout::G32R32F, imagegen::DdsLayout::A32B32G32R32F,
        imagegen::DdsLayout::R5G6B5, imagegen::DdsLayout::A1R5G5B5, imagegen::DdsLayout::A4R4G4B4,
        imagegen::DdsLayout::R8G8B8, imagegen::DdsLayout::A8R8G8B8, imagegen::DdsLayout::X8B8G8R8,
    };
    // A level count of 0 asks WriteDds for the full chain, which is 7 levels for 64 x 64.
    for (imagegen::DdsLayout layout : layouts)
        samples.push_back({std::string("dds_") + imagegen::DdsLayoutName(layout) + "_mips.dds",
                           imagegen::WriteDds(gradient, 64, 64, layout, 0, false)});
    samples.push_back({"dds_DXT1_cube.dds",
                       imagegen::WriteDds(imagegen::MakeGradient(32, 32), 32, 32, imagegen::DdsLayout::Dxt1, 0, true)});
    // This cube has one level per face, while the DXT1 cube above has the full chain of 6 for its
    // side of 32.
    samples.push_back({"dds_A8R8G8B8_cube.dds", imagegen::WriteDds(imagegen::MakeGradient(16, 16), 16, 16,
                                                                   imagegen::DdsLayout::A8R8G8B8, 1, true)});
    // The 32 bit file is the one stored top row first, so both row orders of the format occur
    // among the four.
    for (uint32_t bits : {4u, 8u, 24u, 32u})
        samples.push_back({"bmp_" + std::to_string(bits) + "bit.bmp", imagegen::WriteBmp(picture, bits, bits == 32)});
    samples.push_back({"kyf_rgba.kyf", imagegen::WriteKyfImage(picture.Rgba(), picture.width, picture.height)});
    // A writer that fails hands back no bytes. That is caught before WriteFile, so no empty file
    // is left behind, and it is reported like a failed write.
    for (const Sample& sample : samples) {
        const std::string path = InFolder(dir, sample.name);
        if (sample.bytes.empty() || !imagegen::WriteFile(path, sample.bytes)) {
            toolcli::WriteFailed(kTool, path);
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

// ---- PNG output

float HalfToFloat(uint16_t half) {
    // Exponent 0 holds zero and the subnormals, which count in steps of 2^-24. The other exponents
    // add the hidden bit 1024, and 25 is the bias of 15 plus the 10 mantissa bits. For 0x3C00 the
    // exponent is 15 and the mantissa 0, so the result is 1024 * 2^-10 = 1.
    const int exponent = (half >> 10) & 31, mantissa = half & 1023;
    const float value = exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(mantissa | 1024), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

// One level of one face as R, G, B, A rows: converted where the converter
// can, floats and bump offsets shown by hand.
bool LevelRgba(KyDevImageConverter& converter, KyPixelData& data, uint32_t level, uint32_t face,
               std::vector<uint8_t>& rgba) {
    // There are three ways to the same layout. Little endian floats and bump formats are decoded
    // here, and what is left, big endian floats among it, goes to the converter. False means the
    // converter path could not make a picture.
    const F& format = data.GetPixelFormat();
    const uint32_t w = data.GetWidth(level), h = data.GetHeight(level);
    // The buffer starts at 255 because the float path writes just the channels the format has. A
    // format of two channels thus keeps full blue and an opaque alpha.
    rgba.assign(size_t{w} * h * 4, 255);
    const uint32_t channels = format.GetNumChannels();
    // The first channel stands for the whole format, since the loop below reads the channels with
    // one width.
    const bool isFloat = format.m_channels[0].valueType == F::VALUE_HALF || format.m_channels[0].valueType == F::VALUE_FLOAT;
    if (isFloat && format.IsLittleEndian()) {
        const uint32_t bytes = format.m_channels[0].valueType == F::VALUE_HALF ? 2 : 4;
        const uint8_t* in = data.GetPixels(level, face);
        // The pixels are read as one tight run without padding at the row ends, so pixel i starts
        // at i * channels * bytes.
        for (size_t i = 0; i < size_t{w} * h; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                const uint8_t* at = in + (i * channels + c) * bytes;
                float value = 0;
                // The bytes are copied out with memcpy, because a float or half at an arbitrary
                // byte address may not be aligned for a direct read.
                if (bytes == 2) {
                    uint16_t half;
                    std::memcpy(&half, at, 2);
                    value = HalfToFloat(half);
                } else {
                    std::memcpy(&value, at, 4);
                }
                // Values outside 0..1 are clamped before the cast, as converting a float that does
                // not fit a byte is undefined. The added 0.5 rounds: 0.5 becomes 128 and 1.0 stays
                // 255.
                rgba[i * 4 + c] = static_cast<uint8_t>(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f + 0.5f);
            }
            // One channel is shown as grey, not as red on full green and blue. Alpha keeps its
            // 255.
            if (channels == 1) rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4];
        }
        return true;
    }
    if (format.IsBump()) {
        // Offsets around mid-grey; luminance in blue where there is one.
        const uint32_t stride = format.m_bitsPerPixel / 8;
        const uint8_t* in = data.GetPixels(level, face);
        // The offsets are signed bytes, and adding 128 moves them into the visible range, with the
        // cast dropping the carry. An offset of 0 becomes 128, -1 (255 as a byte) becomes 127 and
        // -128 becomes 0.
        for (size_t i = 0; i < size_t{w} * h; ++i) {
            rgba[i * 4] = static_cast<uint8_t>(in[i * stride] + 128);
            rgba[i * 4 + 1] = static_cast<uint8_t>(in[i * stride + 1] + 128);
            rgba[i * 4 + 2] = stride == 4 ? in[i * stride + 2] : 255;
        }
        return true;
    }
    // The level is copied into an image of its own with one level and one face. The converter's
    // output then starts with the pixels wanted, whichever level and face were asked for.
    KyPointer<KyPixelData> single = KyPixelData::Create(w, h, format, 1, 1);
    if (!single) return false;
    // The smaller of the two sizes bounds the copy, so neither the source level nor the new image
    // is overrun if their sizes differ.
    std::memcpy(single->GetPixels(), data.GetPixels(level, face),
                std::min<uint64_t>(single->GetSizeInBytes(0), data.GetSizeInBytes(level)));
    // Pixels of a palette format are indexes, so the converter needs the palette along with them.
    single->SetPalette(data.GetPalette());
    const KyPointer<KyPixelData> converted = converter.ConvertPixelData(*single, F::FMT_R8G8B8A8, nullptr, false);
    if (!converted) return false;
    // The result has one level of four bytes per pixel, which is the w * h * 4 bytes that rgba was
    // given above.
    std::memcpy(rgba.data(), converted->GetPixels(), rgba.size());
    return true;
}

// False covers both a failed encoding and a failed write. The callers report either one as a
// failed write of the path.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
    gpu::ImageData image;
    image.format = gpu::D3DFMT_A8B8G8R8;  // bytes R, G, B, A
    image.width = w;
    image.height = h;
    image.images.push_back(rgba);
    std::vector<uint8_t> png;
    return gpu::EncodeImageFile(image, gpu::D3DXIFF_PNG, &png) && imagegen::WriteFile(path, png);
}

int WriteLevels(KyDevImageConverter& converter, KyPixelData& data, const std::string& out) {
    // "a.png" and "a" both give the stem "a". The comparison is case sensitive, and a name that is
    // just ".png" is kept whole.
    const std::string stem = out.size() > 4 && out.substr(out.size() - 4) == ".png" ? out.substr(0, out.size() - 4) : out;
    const bool single = data.GetFaces() == 1 && data.GetNumMipmapLevels() == 1;
    // A device or a pipe is written into as it is named: no ".png" is added
    // to its name, and it takes one picture only.
    struct stat status;
    // stat follows symbolic links, so a link to a device counts as a device. A path that does not
    // exist yet makes stat fail and is treated as a file to create.
    const bool device = stat(out.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
    // This is refused before anything is written. A cube of 6 levels, for example, has 36
    // pictures.
    if (device && !single)
        return toolcli::Failed(kTool, out, "takes one picture, and this image has " +
                                               std::to_string(data.GetFaces() * data.GetNumMipmapLevels()));
    // A bare file name has an empty parent path, and there is no folder to make for it.
    const std::string folder = std::filesystem::path(out).parent_path().string();
    if (!device && !folder.empty() && !MakeFolder(folder)) return 1;
    for (uint32_t face = 0; face < data.GetFaces(); ++face) {
        for (uint32_t level = 0; level < data.GetNumMipmapLevels(); ++level) {
            std::vector<uint8_t> rgba;
            if (!LevelRgba(converter, data, level, face, rgba)) {
                std::fprintf(stderr, "fv_image: %s cannot be shown as a PNG\n", FormatName(data.GetPixelFormat()));
                return 1;
            }
            // A single picture keeps the plain name. Otherwise face and level are added, so face
            // 2, level 1 of "a.png" goes to "a_f2_l1.png".
            const std::string path = device ? out
                                     : single ? stem + ".png"
                                              : stem + "_f" + std::to_string(face) + "_l" + std::to_string(level) + ".png";
            if (!WritePng(path, rgba, data.GetWidth(level), data.GetHeight(level))) {
                toolcli::WriteFailed(kTool, path);
                return 1;
            }
            std::printf("wrote %s\n", path.c_str());
        }
    }
    return 0;
}

// ---- dump and convert

int Dump(KyDevImageConverter& converter, const char* path, const char* out) {
    // The reader takes the file as it is, so the summary below shows the stored format and level
    // count before any conversion.
    const KyPointer<KyPixelData> data = converter.ReadImageFile(path, nullptr);
    if (!data) {
        std::fprintf(stderr, "fv_image: %s: no reader takes it\n", path);
        return 1;
    }
    // The palette text is a temporary string. It lives until the end of the whole printf
    // statement, so its c_str() is still valid when it is printed.
    std::printf("%s: %u x %u, %s, %u levels, %u faces%s\n", path, data->GetWidth(0), data->GetHeight(0),
                FormatName(data->GetPixelFormat()), data->GetNumMipmapLevels(), data->GetFaces(),
                data->GetPalette() ? (", palette of " + std::to_string(data->GetPalette()->GetEntryCount())).c_str() : "");
    return out != nullptr ? WriteLevels(converter, *data, out) : 0;
}

// The options and the format name are checked before the input is read, so a mistyped command
// fails without touching a file. Run has made sure that argv[2] and argv[3] exist.
int Convert(KyDevImageConverter& converter, int argc, char** argv) {
    const char* formatName = nullptr;
    bool mipmaps = false, bump = false;
    for (int i = 4; i < argc; ++i) {
        // A --format at the very end has no value to take. It fails this test, matches none of the
        // others and ends up as an unknown option.
        if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) formatName = argv[++i];
        else if (std::strcmp(argv[i], "--mipmaps") == 0) mipmaps = true;
        else if (std::strcmp(argv[i], "--bump") == 0) bump = true;
        else return Usage(std::string("unknown option ") + argv[i]);
    }
    if (formatName == nullptr) return Usage("convert needs --format NAME");
    const F* target = nullptr;
    uint32_t count = 0;
    const F::Named* named = F::GetStandardFormats(count);
    // Names are compared exactly, case included. The target points at the format the table entry
    // refers to, and no copy is made.
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(named[i].name, formatName) == 0) target = named[i].format;
    if (target == nullptr) {
        return Usage(std::string("no format ") + formatName);
    }
    KyPointer<KyPixelData> data = converter.ReadImageFile(argv[2], nullptr);
    if (!data) {
        std::fprintf(stderr, "fv_image: %s: no reader takes it\n", argv[2]);
        return 1;
    }
    KyPointer<KyPixelData> converted = bump ? converter.ConvertToBumpMap(*data, *target)
                                            : converter.ConvertPixelData(*data, *target, nullptr, mipmaps);
    // The bump conversion takes no mipmap flag. A second pass from the target format to itself
    // therefore adds the levels, and it has to come after the first so that they are built from
    // the bump map.
    if (converted && bump && mipmaps) converted = converter.ConvertPixelData(*converted, *target, nullptr, true);
    if (!converted) {
        std::fprintf(stderr, "fv_image: %s cannot become %s\n", FormatName(data->GetPixelFormat()), formatName);
        return 1;
    }
    std::printf("%u x %u, %s, %u levels, %u faces\n", converted->GetWidth(0), converted->GetHeight(0),
                FormatName(converted->GetPixelFormat()), converted->GetNumMipmapLevels(), converted->GetFaces());
    return WriteLevels(converter, *converted, argv[3]);
}

// Face 0 of each kind (cube kinds repeat it on every face).
int Errors(KyDevImageConverter& converter, const std::string& dir) {
    if (!MakeFolder(dir)) return 1;
    for (uint32_t k = 0; k < KyTexture::kErrorKindCount; ++k) {
        // The engine's kinds start at kErrorKindBase, while the messages and file names count from
        // 0.
        KyPixelData* data = KyTexture::GetErrorTexturePixelData(nullptr, KyTexture::kErrorKindBase + k);
        std::vector<uint8_t> rgba;
        // The null test has to come first, because LevelRgba takes the image by reference.
        if (data == nullptr || !LevelRgba(converter, *data, 0, 0, rgba)) {
            std::fprintf(stderr, "fv_image: error texture %u cannot be made\n", k);
            return 1;
        }
        const std::string path =
            InFolder(dir, "error_" + std::to_string(k) + (data->GetFaces() == 6 ? "_cube" : "") + ".png");
        if (!WritePng(path, rgba, data->GetWidth(0), data->GetHeight(0))) {
            toolcli::WriteFailed(kTool, path);
            return 1;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    return 0;
}

int Run(int argc, char** argv) {
    // The converter is held by a pointer local to this function, so it is released when Run
    // returns, before main shuts the libraries down.
    KyPointer<KyDevImageConverter> converter = new KyDevImageConverter();
    // Files and folders stand before the options; none of them looks like one.
    const int operands = argc >= 2 && std::strcmp(argv[1], "convert") == 0 ? 4 : argc;
    for (int i = 2; i < operands && i < argc; ++i) {
        if (toolcli::LooksLikeOption(argv[i])) return Usage(std::string("not a file or folder name: ") + argv[i]);
    }
    if (argc == 3 && std::strcmp(argv[1], "samples") == 0) return Samples(argv[2]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "dump") == 0)
        return Dump(*converter, argv[2], argc == 4 ? argv[3] : nullptr);
    // Six is the least that can work: program, command, IN, OUT, --format and its NAME. A shorter
    // convert falls through to the general usage message.
    if (argc >= 6 && std::strcmp(argv[1], "convert") == 0) return Convert(*converter, argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "errors") == 0) return Errors(*converter, argv[2]);
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1])) return Usage(std::string("unknown option ") + argv[1]);
    return Usage("samples, dump, convert or errors, with their files");
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    // Help and version are answered before the engine starts, as they need nothing from it.
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    const int result = Run(argc, argv);
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
