// fv_matview: the standard material drawn headless on the GL device.
//   fv_matview <folder>            writes <folder>/standard.png: two tori of
//                                  a checker base map with specular, lit by a
//                                  directional and a point light in linear
//                                  fog, and prints the material descriptor,
//                                  the pass keys and the failed descriptors
//   fv_matview --window <folder>   the same, shown in a window as well
#include <cstdio>
#include <string>

#include "engine/mesh/system/KyMeshLibrary.h"
#include "tools/common/ToolCli.h"
#include "tools/matview/MatView.h"
#include "tov/System/StaticDataManager.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_matview",
    "usage: fv_matview [--window] <folder>\n"
    "  draws the standard material's scene into <folder>/standard.png\n"
    "  --window  shows the frame in a window as well\n"};

int Run(int argc, char** argv) {
    matview::Options options;
    int at = 1;
    if (at < argc && std::string(argv[at]) == "--window") {
        options.window = true;
        ++at;
    }
    if (at >= argc) return toolcli::UsageError(kTool, "a folder is needed");
    if (at + 1 != argc) return toolcli::UsageError(kTool, "one folder only");
    if (toolcli::LooksLikeOption(argv[at]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + argv[at]);
    std::string folder = argv[at];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    matview::Result result;
    std::string error;
    if (!matview::Render(folder, options, &result, &error)) return toolcli::Failed(kTool, folder, error);
    std::printf("material descriptor KyStandardMaterialDescriptor %s\n%s\n", result.descriptorKey.c_str(),
                result.descriptor.c_str());
    for (size_t i = 0; i < result.passKeys.size(); ++i)
        std::printf("pass %zu: %s\n", i + 1, result.passKeys[i].c_str());
    std::printf("%u failed descriptors\n%s/standard.png: the scene (%u x %u)\n", result.failedDescriptors,
                folder.c_str(), result.size, result.size);
    return toolcli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    tov::StaticDataManager::InitLibraries(nullptr);
    int result = 1;
    if (KyMeshLibrary::IsInitialised()) result = Run(argc, argv);
    tov::StaticDataManager::ShutdownLibraries();
    return result;
}
