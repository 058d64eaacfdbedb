// fv_kyf: lists, describes and writes scene-graph files.
//   fv_kyf dump FILE            tables, objects with their debug strings, top list
//   fv_kyf dump FILE FILE...    each file, loaded through one texture table,
//                               then the source textures and who shares them
//   fv_kyf dump --tree FILE     the hierarchy after an update at t = 0
//   fv_kyf dump --json FILE     a JSON description (to standard output)
//   fv_kyf write DESC.json OUT  the file a description describes
//   fv_kyf legacy OUT           a file of one object of every older geometry class
//   fv_kyf write --shadow-scene OUT  the shadow scene (floor, arm, cubes, three lights)
//   fv_kyf render FILE OUT.png [--window] [--seconds N] [--time T]
//                               the file's scene through the Direct3D 9 renderer,
//                               its controllers updated at T seconds (0)
//   fv_kyf render --shadows FILE DIR [--technique NAME] [--no-shadows]
//                               [--slices N] [--transitions]
//                               the shadow scene's shadow clicks and view, each
//                               light alone, the maps, and each light's ratio
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/json/JSONLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "tools/common/ToolCli.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfDescription.h"
#include "tools/kyf/KyfDump.h"
#include "tools/kyf/KyfLegacy.h"
#include "tools/kyf/MeshScene.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "tools/rendercheck/RenderScene.h"
#include "tools/rendercheck/RenderSession.h"
#include "tools/rendercheck/ShadowScene.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "tov/System/StaticDataManager.h"

namespace {

// The toolcli helpers called below for usage errors, failed files, bad option values and the help
// or version answer take this one record, so their messages share its program name and usage text.
// The text is not read when arguments are parsed: a new option needs a line here as well as a
// branch in Run, Write, Render or RenderShadows.
constexpr toolcli::Tool kTool = {
    "fv_kyf",
                 "usage: fv_kyf dump [--tree | --json] FILE.kyf\n"
                 "       fv_kyf dump FILE.kyf FILE.kyf...\n"
                 "       fv_kyf write DESCRIPTION.json OUT.kyf\n"
                 "       fv_kyf write --mesh OUT.kyf   the mesh scene (a gem under \"MeshScene\")\n"
                 "       fv_kyf write --lit-mesh OUT.kyf   the same gem lit by the scene's lights\n"
                 "       fv_kyf write --shadow-scene OUT.kyf   a floor, a skinned arm, 16 instanced cubes and\n"
                 "                                          three shadow-casting lights\n"
                 "       fv_kyf legacy OUT.kyf\n"
                 "       fv_kyf render FILE.kyf OUT.png [--window] [--seconds N] [--time T]\n"
                 "  --seconds N   how long the window shows the frame, 0 to 60 (3)\n"
                 "       fv_kyf render --shadows FILE.kyf DIR [--technique NAME] [--no-shadows] [--slices N]\n"
                 "                                          [--transitions]\n"
                 "  --technique NAME   the shadow technique of every light (each light's own)\n"
                 "  --no-shadows       shadows switched off\n"
                 "  --slices N         the directional light's map in N split slices (1-28, default 4)\n"
                 "  --transitions      slices blend into each other through the noise map\n"
                 "       fv_kyf --help | --version\n"};

// Returns the helper's exit code, so a parser can report and stop in one step with return
// Usage(...).
int Usage(const std::string& reason) { return toolcli::UsageError(kTool, reason); }

// A null mode gives the plain listing, "--tree" the hierarchy, and any other string the JSON form;
// Run passes nothing but "--tree" or "--json" for a non-null mode. The whole text is gathered
// before it is written, so a description that fails leaves standard output empty.
int Dump(const char* mode, const char* path) {
    // Meshes and their streams load too.
    if (!KyMeshLibrary::IsInitialised()) std::fprintf(stderr, "fv_kyf: the mesh library did not start\n");
    KyStream stream;
    // Both settings come before Load, the call that fills the stream; the listings below then read
    // from this same stream object.
    stream.SetKeepObjectTable(true);
    stream.SetKeepDataBlocks(true);
    if (!stream.Load(path)) {
        std::fprintf(stderr, "fv_kyf: %s: %s (error %u)\n", path, stream.GetLastErrorMessage(),
                     stream.GetLastError());
        return 1;
    }
    // Load can succeed and still leave an error code. That is reported as a warning on standard
    // error, the listing goes on, and the exit code stays 0.
    if (stream.GetLastError() != 0)
        std::fprintf(stderr, "fv_kyf: %s: %s\n", path, stream.GetLastErrorMessage());
    std::string text;
    if (mode == nullptr) {
        text = kyf::ListFile(stream);
    } else if (std::strcmp(mode, "--tree") == 0) {
        text = kyf::ListTree(stream);
    } else {
        std::string error;
        if (!kyf::DescribeFile(stream, text, error)) {
            std::fprintf(stderr, "fv_kyf: %s: %s\n", path, error.c_str());
            return 1;
        }
    }
    // Written by length and not as a printf format, so a percent sign in an object's name or
    // string comes out as it is.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// Every file through one texture table: a texture file that several scenes
// name is loaded once, and the listing says who shares it.
int DumpShared(int count, char** paths) {
    // Declared before the streams, so on return the streams are destroyed first and this reference
    // to the table is dropped last.
    KyPointer<KySharedTextureTable> table = new KySharedTextureTable();
    // The streams must all stay alive until ListTextures has run, since loaded holds plain
    // pointers to them. Each sits in its own allocation, so when this vector grows it moves the
    // owning pointers and not the streams, and the addresses stay valid.
    std::vector<std::unique_ptr<KyStream>> streams;
    std::vector<const KyStream*> loaded;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        streams.push_back(std::make_unique<KyStream>());
        KyStream& stream = *streams.back();
        stream.SetKeepObjectTable(true);
        // Must precede Load, so that textures named by this file are looked up in the table the
        // earlier files have filled.
        stream.SetTextureTable(table);
        // The first file that fails ends the run with 1: listings of the files before it are
        // already printed, but the texture summary is not.
        if (!stream.Load(paths[i])) {
            std::fprintf(stderr, "fv_kyf: %s: %s (error %u)\n", paths[i], stream.GetLastErrorMessage(),
                         stream.GetLastError());
            return 1;
        }
        const std::string text = "== " + std::string(paths[i]) + "\n" + kyf::ListFile(stream);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Pushed together with the name, and no file is ever skipped, so loaded[i] and names[i]
        // describe the same file when ListTextures pairs them.
        loaded.push_back(&stream);
        names.push_back(paths[i]);
    }
    const std::string text = kyf::ListTextures(loaded, names);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int WriteMeshScene(const char* outPath, bool lit) {
    KyStream stream;
    stream.InsertObject(kyf::BuildMeshScene(lit));
    std::string reason;
    // The lambda has to save to the name it is handed, not to outPath, and its result tells
    // WriteThrough whether the save worked.
    if (!toolcli::WriteThrough(outPath, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                               &reason))
        return toolcli::Failed(kTool, outPath, reason);
    return 0;
}

int WriteShadowScene(const char* outPath) {
    std::string error;
    if (!rendercheck::WriteShadowScene(outPath, &error)) {
        std::fprintf(stderr, "fv_kyf: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The first argument is either a description file or one of three options that pick a built-in
// scene. The options are compared first, so a description actually named "--mesh" would have to be
// given with a folder, as in "./--mesh".
int Write(const char* descriptionPath, const char* outPath) {
    if (std::strcmp(descriptionPath, "--mesh") == 0) return WriteMeshScene(outPath, false);
    if (std::strcmp(descriptionPath, "--shadow-scene") == 0) return WriteShadowScene(outPath);
    if (std::strcmp(descriptionPath, "--lit-mesh") == 0) return WriteMeshScene(outPath, true);
    // With an error code passed in, is_regular_file answers false for a missing path instead of
    // throwing.
    std::error_code unreadable;
    std::ifstream in(descriptionPath, std::ios::binary);
    // Both tests are needed: on some platforms a folder opens as a stream without an error, and a
    // regular file may still refuse to open.
    if (!std::filesystem::is_regular_file(descriptionPath, unreadable) || !in)
        return toolcli::Failed(kTool, descriptionPath, "cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    // An empty file yields an empty string here, so it is left to BuildFromDescription to accept
    // or refuse it.
    const std::string json = text.str();
    KyStream stream;
    std::string error;
    // The scene is built in full before the output is touched, so a bad description leaves an
    // existing file at outPath as it was.
    if (!kyf::BuildFromDescription(json.c_str(), stream, error)) {
        std::fprintf(stderr, "fv_kyf: %s: %s\n", descriptionPath, error.c_str());
        return 1;
    }
    std::string reason;
    if (!toolcli::WriteThrough(outPath, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                               &reason))
        return toolcli::Failed(kTool, outPath, reason);
    return 0;
}

// Uses MakeLegacyFile's defaults, version 0x14020007 with bigEndian false. The bytes are assembled
// in memory and written directly, without a KyStream, unlike the mesh and description writers.
int WriteLegacy(const char* outPath) {
    const kyf::Bytes bytes = kyf::MakeLegacyFile().Build();
    std::string reason;
    if (!toolcli::WriteFile(outPath, bytes.data(), bytes.size(), &reason))
        return toolcli::Failed(kTool, outPath, reason);
    return 0;
}

// Two decimals at most, without trailing zeros: 1, 14.46, 100.
std::string ShortNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
    // The format always puts in a decimal point for a finite value, which is what stops the zero
    // stripping: "100.00" becomes "100." and not "1".
    std::string number = text;
    while (!number.empty() && number.back() == '0') number.pop_back();
    // Removes the point left when both decimals were zero: "1.00" is "1." by now and ends as "1",
    // while "14.50" is already "14.5" and stays.
    if (!number.empty() && number.back() == '.') number.pop_back();
    return number;
}

// The shadow manager comes before the renderer, which tells it the
// device's shader versions; it goes before the renderer does.
int RenderShadows(int argc, char** argv) {
    std::vector<std::string> operands;
    rendercheck::ShadowRenderOptions options;
    // Starts at 3 because argv[2] is "--shadows" itself; Render comes here only when it directly
    // follows the command. Options and the two operands may be mixed in any order.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-shadows") == 0) {
            options.shadows = false;
        } else if (std::strcmp(argv[i], "--technique") == 0) {
            // A following option is not taken as the name, so "--technique --no-shadows" is a
            // usage error and not a technique called "--no-shadows".
            if (i + 1 >= argc || toolcli::LooksLikeOption(argv[i + 1])) return Usage("--technique needs a name");
            options.technique = argv[++i];
        } else if (std::strcmp(argv[i], "--transitions") == 0) {
            options.transitions = true;
        } else if (std::strcmp(argv[i], "--slices") == 0) {
            // The split settings hold 1 to 28 slices.
            char* end = nullptr;
            // Without a following argument strtol is not called and end stays null; the check
            // below tests for that case first, so it never reads through the null pointer.
            const long slices = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            // The whole argument must be a number: "4" passes, "4x" stops at the x and is refused,
            // an empty argument leaves end at its start, and 0 and 29 fall outside the range.
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || slices < 1 || slices > 28)
                return Usage("--slices needs a count from 1 to 28");
            options.slices = static_cast<uint32_t>(slices);
            ++i;
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return Usage(std::string("unknown option ") + argv[i]);
        } else {
            operands.push_back(argv[i]);
        }
    }
    if (operands.size() != 2) return Usage("render --shadows takes a scene file and a folder");
    // Declared before the manager starts and outside the inner block, so the session is still
    // alive when the manager is shut down at the end.
    rendercheck::RenderSession session("fv_kyf", 640, 360, false, false);
    if (!KyShadowManager::Initialize()) return toolcli::Failed(kTool, operands[0], "no shadow manager");
    // Switched on whatever the command line says; "--no-shadows" travels in options.shadows to
    // RenderShadowScene instead.
    KyShadowManager::Get()->SetShadowsEnabled(true, false);
    // Starts as failure, and the code below sets it instead of returning: an early return between
    // here and Shutdown would leave the manager running.
    int result = 1;
    {
        KyDX9Renderer* renderer = session.CreateRenderer();
        rendercheck::ShadowRenderOutcome outcome;
        std::string error;
        if (renderer == nullptr) {
            result = 1;
        } else if (!rendercheck::RenderShadowScene(*renderer, operands[0], operands[1], options, outcome, &error)) {
            std::fprintf(stderr, "fv_kyf: %s\n", error.c_str());
        } else {
            if (outcome.shadowClicks == 0)
                std::printf("shadow clicks: 0\n");
            else
                std::printf("shadow clicks: %u (directional %u, spot %u, point %u)\n", outcome.shadowClicks,
                            outcome.clicksPerKind[0], outcome.clicksPerKind[1], outcome.clicksPerKind[2]);
            if (!outcome.splitDistances.empty()) {
                std::string line = "split distances:";
                // Distances of 1, 14.46 and 100 print as "split distances: 1, 14.46, 100".
                for (size_t d = 0; d < outcome.splitDistances.size(); ++d)
                    line += (d == 0 ? " " : ", ") + ShortNumber(outcome.splitDistances[d]);
                std::printf("%s\n", line.c_str());
            }
            if (outcome.slicesDrawn > 0)
                std::printf("atlas: %u slice%s drawn\n", outcome.slicesDrawn, outcome.slicesDrawn == 1 ? "" : "s");
            if (outcome.noiseSize > 0) std::printf("noise: %u x %u\n", outcome.noiseSize, outcome.noiseSize);
            if (outcome.blurClicks > 0) std::printf("blur clicks: %u\n", outcome.blurClicks);
            // Success is assumed once the scene has rendered, and any light without a measured
            // ratio turns it back to 1. The loop still goes on, so the remaining lights are
            // reported too.
            result = 0;
            for (const rendercheck::ShadowRatio& ratio : outcome.ratios) {
                if (!ratio.measured) {
                    std::printf("%s: no shadow point in view\n", ratio.kind);
                    result = 1;
                    continue;
                }
                std::printf("%s: shadow %.2f of lit (%.1f at pixel %u,%u against %.1f at %u,%u)\n", ratio.kind,
                            ratio.ratio, ratio.shadowed, ratio.shadowedPixel[0], ratio.shadowedPixel[1], ratio.lit,
                            ratio.litPixel[0], ratio.litPixel[1]);
            }
            // Unlike the ratios above, an arm ratio that was not measured is passed over without a
            // line and does not change the exit code.
            for (const rendercheck::ShadowRatio& ratio : outcome.armRatios)
                if (ratio.measured)
                    std::printf("%s, the arm: shadow %.2f of lit (%.1f at pixel %u,%u against %.1f at %u,%u)\n",
                                ratio.kind, ratio.ratio, ratio.shadowed, ratio.shadowedPixel[0], ratio.shadowedPixel[1],
                                ratio.lit, ratio.litPixel[0], ratio.litPixel[1]);
            for (const std::string& picture : outcome.pictures) std::printf("%s\n", picture.c_str());
        }
    }
    // Reached on every path after a successful Initialize, whether or not there was a renderer or
    // the scene rendered.
    KyShadowManager::Shutdown();
    return result;
}

// The renderer is made first: the file's objects take its default material.
int Render(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[2], "--shadows") == 0) return RenderShadows(argc, argv);
    std::vector<std::string> files;
    bool window = false;
    double seconds = 3.0;
    double time = 0.0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            window = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            // A missing value is passed on as null, so ReadNumber and BadValue both have to accept
            // a null pointer.
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!toolcli::ReadNumber(value, 0.0, 60.0, &seconds))
                return toolcli::BadValue(kTool, "--seconds", value, "seconds from 0 to 60");
        } else if (std::strcmp(argv[i], "--time") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!toolcli::ReadNumber(value, 0.0, 86400.0, &time))
                return toolcli::BadValue(kTool, "--time", value, "seconds from 0 to 86400");
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return Usage(std::string("unknown option ") + argv[i]);
        } else {
            // Order decides the roles: the first operand is the scene to read, the second the
            // picture to write. Options may stand before, between or after them.
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return Usage("render takes a scene file and a picture file");
    rendercheck::RenderSession session("fv_kyf", 640, 360, window, false);
    KyDX9Renderer* renderer = session.CreateRenderer();
    if (renderer == nullptr) return 1;
    rendercheck::SceneOutcome outcome;
    std::vector<std::string> report;
    std::string error;
    if (!rendercheck::RenderSceneFile(*renderer, files[0], files[1], outcome, &report, &error,
                                      static_cast<float>(time)))
        return toolcli::Failed(kTool, files[0], error);
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    std::printf("%s: the scene of %s\n", files[1].c_str(), files[0].c_str());
    if (session.HasWindow()) {
        // The window gets a second rendering of the same scene at the same time. It has its own
        // outcome and a null report, so the report lines printed above do not appear twice.
        rendercheck::SceneOutcome again;
        rendercheck::RenderSceneFile(*renderer, files[0], files[1], again, nullptr, &error,
                                     static_cast<float>(time));
        session.Show(seconds);
    }
    return 0;
}

int Run(int argc, char** argv) {
    // Handled before the operand check below, which would refuse render's own options as file
    // names.
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return Render(argc, argv);
    // Every operand is a file; only dump takes an option, before its file.
    const int first = argc >= 3 && std::strcmp(argv[1], "dump") == 0 &&
                              (std::strcmp(argv[2], "--tree") == 0 || std::strcmp(argv[2], "--json") == 0)
                          ? 3
                      : argc >= 3 && std::strcmp(argv[1], "write") == 0 &&
                                (std::strcmp(argv[2], "--mesh") == 0 || std::strcmp(argv[2], "--lit-mesh") == 0 ||
                                 std::strcmp(argv[2], "--shadow-scene") == 0)
                          ? 3
                          : 2;
    // The scan starts after an option that is allowed at argv[2]. "dump --tree a.kyf" is checked
    // from argv[3] and passes; "dump a.kyf --tree" is checked from argv[2] and is refused with
    // "not a file name: --tree".
    for (int i = first; i < argc; ++i) {
        if (toolcli::LooksLikeOption(argv[i])) return Usage(std::string("not a file name: ") + argv[i]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "dump") == 0) {
        if (argc == 3) return Dump(nullptr, argv[2]);
        if (argc == 4 && first == 3) return Dump(argv[2], argv[3]);
        // With argc at least 4 and no option, two or more files follow. "dump a.kyf b.kyf" has
        // argc 4, so the count is 2 and the paths begin at argv[2].
        if (first == 2) return DumpShared(argc - 2, argv + 2);
        return Usage(std::string(argv[2]) + " takes one file");
    }
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "legacy") == 0) return WriteLegacy(argv[2]);
    // The scan above never looks at argv[1], so an unknown option in the command's place is caught
    // here and gets its own message.
    if (argc >= 2 && toolcli::LooksLikeOption(argv[1])) return Usage(std::string("unknown option ") + argv[1]);
    return Usage("dump, write, legacy or render, with their files");
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    // Answered before any library starts, so this early return has nothing to shut down.
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    // Naming the animation library keeps it (and its loaders of the
    // controller classes) in the program.
    if (!KyAnimationLibrary::IsInitialised()) std::fprintf(stderr, "fv_kyf: the animation library did not start\n");
    JSONLibraryStartup();
    kyf::RegisterBoxLoader();
    // The result is held until the teardown below has run, in the reverse order of the startup.
    // Commands must therefore return their code and not call exit; returning also destroys their
    // streams and render sessions while the libraries are still up.
    const int result = Run(argc, argv);
    kyf::UnregisterBoxLoader();
    JSONLibraryShutdown();
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
