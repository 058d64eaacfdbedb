// fv_shadergen: the standard program descriptors and the generated programs
// of fragment materials.
//   fv_shadergen --vertex <key>   the 46 lines of a vertex program key
//   fv_shadergen --pixel <key>    the 56 lines of a pixel program key
//   fv_shadergen --demo <folder>  writes the demo material's programs into
//                                 the folder, compiles them headless on the
//                                 GL device, prints each uniform with its
//                                 constant-table register and draws a quad
//                                 with them into <folder>/demo.png
//   fv_shadergen --standard <vertex key> <pixel key>
//                                 the standard material's programs of the
//                                 two keys (vs_3_0 and ps_3_0): text forms,
//                                 program texts and uniform registers
//   fv_shadergen --precache       the 32 common programs of the standard
//                                 material: each material key, its pass keys
//                                 and the number of failed descriptors
//   fv_shadergen --effects [--broken] <folder>
//                                 writes the effect files of the effect
//                                 library's checks (Lit.fx with common.fxh,
//                                 Pulse.fx, Skin.fxo compiled from
//                                 src/Skin.fx; Broken.fx with --broken)
//   fv_shadergen --ksb <folder> [--damaged]
//                                 writes the binary shaders Lit.ksb, Blend.ksb
//                                 and Old.ksb with the program files they
//                                 name (Cut.ksb, half a file, with --damaged)
// A key is the words of a descriptor as "%.8X" joined by "-".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/main/system/KyMain.h"
#include "tools/common/ToolCli.h"
#include "tools/shadergen/EffectFiles.h"
#include "tools/shadergen/KsbFiles.h"
#include "tools/shadergen/ShadergenDemo.h"
#include "tools/shadergen/StandardPrograms.h"
#include "tov/Strings/InternedString.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_shadergen",
    "usage: fv_shadergen --vertex <key> | --pixel <key> | --demo <folder>\n"
    "                    | --standard <vertex key> <pixel key> | --precache\n"
    "                    | --effects [--broken] <folder> | --ksb <folder> [--damaged]\n"
    "  --vertex, --pixel  print the text form of a standard program key\n"
    "                     (groups of eight hexadecimal digits joined by '-')\n"
    "  --demo             write, compile and draw the demo material's programs\n"
    "  --standard         build and compile the standard material's programs of two keys\n"
    "  --precache         build the standard material's 32 common programs\n"
    "  --effects          write the effect files of the effect library's checks\n"
    "                     (--broken adds Broken.fx, which does not compile)\n"
    "  --ksb              write the binary shaders Lit, Blend and Old and their programs\n"
    "                     (--damaged adds Cut.ksb, half of a file)\n"};

int RunStandard(const std::string& vertexKey, const std::string& pixelKey) {
    std::string error;
    std::vector<uint32_t> words;
    for (const std::string& key : {vertexKey, pixelKey})
        if (!shadergen::ParseKey(key, &words, &error)) return toolcli::UsageError(kTool, key + ": " + error);
    shadergen::RecordingStandardMaterial material;
    shadergen::StandardProgram vertex, pixel;
    if (!shadergen::BuildStandardProgram(material, 0, vertexKey, &vertex, &error))
        return toolcli::Failed(kTool, vertexKey, error);
    if (!shadergen::BuildStandardProgram(material, 1, pixelKey, &pixel, &error))
        return toolcli::Failed(kTool, pixelKey, error);
    std::printf("---- vertex key %s\n%s\n---- pixel key %s\n%s\n\n", vertexKey.c_str(),
                vertex.description.c_str(), pixelKey.c_str(), pixel.description.c_str());
    shadergen::PrintProgram(stdout, "vertex", vertexKey, material.GetVertexCache(), *vertex.program,
                            vertex.uniforms);
    shadergen::PrintProgram(stdout, "pixel", pixelKey, material.GetPixelCache(), *pixel.program,
                            pixel.uniforms);
    return toolcli::kExitDone;
}

int RunPrecache() {
    shadergen::RecordingStandardMaterial material;
    uint32_t failed = 0;
    for (const shadergen::PrecacheResult& result : shadergen::PrecacheStandardPrograms(material)) {
        std::printf("%s%s\n", result.materialKey.c_str(), result.built ? "" : "  failed");
        for (const std::string& pass : result.passKeys) std::printf("  pass %s\n", pass.c_str());
        if (!result.built) ++failed;
    }
    std::printf("%u vertex and %u pixel programs compiled (%s, %s), %u failed descriptors\n",
                material.GetVertexCache().GetProgramCount(), material.GetPixelCache().GetProgramCount(),
                material.GetVertexCache().GetProfile().c_str(), material.GetPixelCache().GetProfile().c_str(),
                failed);
    return failed == 0 ? toolcli::kExitDone : toolcli::Failed(kTool, "--precache", std::to_string(failed) + " descriptors failed");
}

// The interned strings and the scene-graph library for the run.
struct EngineScope {
    EngineScope() {
        tov::InternedStringTable::Init();
        KyMainInit();
    }
    ~EngineScope() {
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
};

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    const std::string option = argc > 1 ? argv[1] : "";
    if (option == "--precache") {
        if (argc != 2) return toolcli::UsageError(kTool, "--precache takes no argument");
        EngineScope engine;
        return RunPrecache();
    }
    if (option == "--effects") {
        const bool broken = argc == 4 && std::strcmp(argv[2], "--broken") == 0;
        if (argc != (broken ? 4 : 3)) return toolcli::UsageError(kTool, "--effects takes [--broken] and a folder");
        const std::string folder = argv[argc - 1];
        if (toolcli::LooksLikeOption(folder.c_str()))
            return toolcli::UsageError(kTool, "an argument starts with '-': " + folder);
        std::vector<std::string> written;
        std::string error;
        if (!shadergen::WriteEffectFiles(folder, broken, &written, &error)) return toolcli::Failed(kTool, folder, error);
        for (const std::string& path : written) std::printf("wrote %s\n", path.c_str());
        return toolcli::kExitDone;
    }
    if (option == "--ksb") {
        const bool damaged = argc == 4 && std::strcmp(argv[3], "--damaged") == 0;
        if (argc != (damaged ? 4 : 3)) return toolcli::UsageError(kTool, "--ksb takes a folder and [--damaged]");
        const std::string folder = argv[2];
        if (toolcli::LooksLikeOption(folder.c_str()))
            return toolcli::UsageError(kTool, "an argument starts with '-': " + folder);
        std::vector<std::string> written;
        std::string error;
        if (!ksbgen::WriteDemoFolder(folder, damaged, &written, &error)) return toolcli::Failed(kTool, folder, error);
        for (const std::string& path : written) std::printf("wrote %s\n", path.c_str());
        return toolcli::kExitDone;
    }
    if (option == "--standard") {
        if (argc != 4) return toolcli::UsageError(kTool, "--standard takes a vertex key and a pixel key");
        EngineScope engine;
        return RunStandard(argv[2], argv[3]);
    }
    if (argc != 3) return toolcli::UsageError(kTool, "one option and its argument are needed");
    const std::string argument = argv[2];
    if (option != "--vertex" && option != "--pixel" && option != "--demo")
        return toolcli::UsageError(kTool, "unknown option " + option);
    if (toolcli::LooksLikeOption(argv[2]))
        return toolcli::UsageError(kTool, "an argument starts with '-': " + argument);
    EngineScope engine;
    std::string error;
    if (option == "--demo") {
        if (!shadergen::RunDemo(argument, stdout, &error))
            return toolcli::Failed(kTool, argument, error);
        return toolcli::kExitDone;
    }
    std::vector<uint32_t> words;
    std::string text;
    if (!shadergen::ParseKey(argument, &words, &error) ||
        !shadergen::DescribeKey(option == "--pixel", words, &text, &error)) {
        return toolcli::UsageError(kTool, argument + ": " + error);
    }
    std::printf("%s\n", text.c_str());
    return toolcli::kExitDone;
}
