// fv_font: writes engine font files of the built-in glyph set and prints
// how a text lays out in a font.
//   fv_font write OUT.kff [--version N] [--external]
//                        a font of version N (0 to 5, default 5); with
//                        --external (versions 4 and 5) its texture is the
//                        TGA file OUT_0.tga beside it
//   fv_font layout FONT TEXT [--size P] [--direction D] [--centered]
//                        the lines, the extent and every glyph quad on a
//                        640 x 480 target
//   fv_font render FONT TEXT OUT.png
//                        draws the text centred through the Direct3D 9
//                        renderer on the GL device (headless) and writes
//                        the picture
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/render/font/KyFont.h"
#include "engine/main/render/font/KyFontString.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "tools/rendercheck/RenderFont.h"
#include "tools/rendercheck/RenderSession.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Runs the three font commands on the command line: writing a font file, listing a layout and
// drawing a text to a picture. main starts the engine libraries and registers the image converter,
// Run picks the command by its first word, and the libraries are shut down after Run has returned.
// Write gets finished bytes from fontgen and puts them on disk. Layout and Render load a font
// through KyFont::Create and pass it on, to fontgen for a listing or to rendercheck for drawing.
constexpr toolcli::Tool kTool = {"fv_font",
                                 "usage: fv_font write OUT.kff [--version N] [--external]\n"
                                 "       fv_font layout FONT.kff TEXT [--size P] [--direction D] [--centered]\n"
                                 "       fv_font render FONT.kff TEXT OUT.png\n"
                                 "       fv_font --help | --version\n"};

// Gives the usage error back as an exit code, so a command can report and leave in one return.
int Usage(const std::string& reason) {
    return toolcli::UsageError(kTool, reason);
}

// The arguments are those of main: argv[1] is the command, argv[2] the font file, and options
// start at argv[3].
int Write(int argc, char** argv) {
    if (argc < 3 || toolcli::LooksLikeOption(argv[2])) return Usage("write needs the font file to write");
    const std::string path = argv[2];
    fontgen::FontOptions options;
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--external") {
            options.external = true;
        } else if (word == "--version") {
            // The value is tested for presence before it is read. When "--version" is the last
            // word the message shows an empty value instead of reading past the arguments.
            uint64_t version = 0;
            if (i + 1 >= argc || !toolcli::ReadCount(argv[i + 1], 0, 5, &version))
                return toolcli::BadValue(kTool, "--version", i + 1 < argc ? argv[i + 1] : "", "a font version from 0 to 5");
            options.version = static_cast<uint32_t>(version);
            // Steps over the value, which the loop would otherwise refuse as an unknown word.
            ++i;
        } else {
            return Usage("write does not take " + word);
        }
    }
    const std::filesystem::path target(path);
    std::string stem = target.stem().string();
    // The font stores the bare file name, without a folder: "fonts/a.kff" gets "a_0.tga".
    // BuildFont uses it with --external alone.
    options.textureName = stem + "_0.tga";
    fontgen::FontFiles files;
    std::string error;
    // BuildFont's failures all come from the options, such as --external with version 3, hence a
    // usage error. It sees the options after the whole line is parsed, so their order does not
    // matter.
    if (!fontgen::BuildFont(options, files, error)) return Usage(error);
    std::string reason;
    // Empty for an embedded texture. External ones go into the font's own folder and are written
    // before the font, so a failed texture write ends the command before a font naming it is
    // written.
    for (const auto& [name, bytes] : files.textures) {
        const std::string texturePath = (target.parent_path() / name).string();
        if (!toolcli::WriteFile(texturePath, bytes, &reason)) return toolcli::Failed(kTool, texturePath, reason);
    }
    if (!toolcli::WriteFile(path, files.font, &reason)) return toolcli::Failed(kTool, path, reason);
    return toolcli::kExitDone;
}

int Layout(int argc, char** argv) {
    // The font's name is tested for looking like an option, the text is not: a text such as "-5"
    // can be laid out.
    if (argc < 4 || toolcli::LooksLikeOption(argv[2])) return Usage("layout needs a font file and a text");
    fontgen::LayoutOptions options;
    for (int i = 4; i < argc; ++i) {
        const std::string word = argv[i];
        uint64_t value = 0;
        if (word == "--centered") {
            options.flags |= KyFontString::CENTERED;
        } else if (word == "--size") {
            if (i + 1 >= argc || !toolcli::ReadCount(argv[i + 1], 0, 1024, &value))
                return toolcli::BadValue(kTool, "--size", i + 1 < argc ? argv[i + 1] : "", "a point size from 0 to 1024");
            // The range check above makes the narrowing exact: 1024 fits 16 bits, as a direction
            // up to 3 fits 8.
            options.pointSize = static_cast<uint16_t>(value);
            ++i;
        } else if (word == "--direction") {
            if (i + 1 >= argc || !toolcli::ReadCount(argv[i + 1], 0, 3, &value))
                return toolcli::BadValue(kTool, "--direction", i + 1 < argc ? argv[i + 1] : "", "a direction from 0 to 3");
            options.direction = static_cast<uint8_t>(value);
            ++i;
        } else {
            return Usage("layout does not take " + word);
        }
    }
    // A centred text is anchored at the middle of the target, (320, 240) on 640 x 480. This waits
    // until all options are read.
    if (options.flags & KyFontString::CENTERED) {
        options.x = static_cast<int16_t>(options.targetWidth / 2);
        options.y = static_cast<int16_t>(options.targetHeight / 2);
    }
    uint32_t error = 0;
    // The pointer is null on failure, and the error code then separates a font that is too new
    // from one that cannot be read.
    KyPointer<KyFont> font = KyFont::Create(nullptr, argv[2], &error);
    if (!font)
        return toolcli::Failed(kTool, argv[2],
                               error == KyFont::kErrorNewerVersion ? "a font version newer than 5"
                                                                   : "cannot be read as a font");
    const std::string text = fontgen::DescribeLayout(font, argv[3], options);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return toolcli::kExitDone;
}

// The font is loaded before the session is opened, so an unreadable file is reported without
// starting any rendering.
int Render(const char* fontPath, const char* text, const char* pngPath) {
    uint32_t error = 0;
    KyPointer<KyFont> font = KyFont::Create(nullptr, fontPath, &error);
    if (!font)
        return toolcli::Failed(kTool, fontPath,
                               error == KyFont::kErrorNewerVersion ? "a font version newer than 5"
                                                                   : "cannot be read as a font");
    // The program's start-up started the libraries.
    rendercheck::RenderSession session("fv_font", 640, 240, false, false);
    KyDX9Renderer* renderer = session.CreateRenderer();
    // Failures from here on name the picture, since the font has already loaded.
    if (renderer == nullptr)
        return toolcli::Failed(kTool, pngPath, "no Direct3D 9 renderer on the GL device");
    rendercheck::TextOutcome outcome;
    std::string reason;
    if (!rendercheck::RenderText(*renderer, font, text, pngPath, outcome, &reason))
        return toolcli::Failed(kTool, pngPath, reason);
    std::printf("%s: \"%s\" in %u font texture(s), %u lit pixels\n", pngPath, text, outcome.batches,
                outcome.inkPixels);
    return toolcli::kExitDone;
}

// Looks for "--help" among all words first, so it wins over any command, even where a text is
// expected: "layout a.kff --help" prints the help.
int Run(int argc, char** argv) {
    // "--version" is also the option of write: only a first word asks for
    // the tool's version.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) return toolcli::Help(kTool);
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return toolcli::Version(kTool);
    if (argc < 2) return Usage("no command");
    const std::string command = argv[1];
    if (command == "write") return Write(argc, argv);
    if (command == "layout") return Layout(argc, argv);
    if (command == "render") {
        // Five words counting the program's name: render, the font, the text and the picture.
        // There are no options.
        if (argc != 5) return Usage("render needs a font file, a text and the picture to write");
        return Render(argv[2], argv[3], argv[4]);
    }
    return Usage("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede Run, whose commands create engine objects, and is done even when just the help
    // is asked for.
    tov::StaticDataManager::InitLibraries(nullptr);
    // External textures are TGA files: the converter that reads them.
    KyImageConverter::SetImageConverter(new KyDevImageConverter());
    // The commands return instead of exiting, so their fonts and render session are destroyed
    // here, before the libraries go down. Calling exit inside a command would skip that and the
    // shutdown below.
    const int result = Run(argc, argv);
    KyImageConverter::SetImageConverter(nullptr);
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
