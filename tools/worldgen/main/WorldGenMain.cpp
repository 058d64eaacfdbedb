// fv_worldgen: writes the demo world that `fretvault --load-block urn:Demo
// AssetWeb.Path=<folder>` loads.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/ToolCli.h"
#include "tools/worldgen/WorldWriter.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_worldgen",
    "usage: fv_worldgen <folder> [--entities N]\n"
    "  writes models, scripts, the block urn:Demo and their asset-web metadata\n"
    "  (N entities, 1 to 1000000; 100 by default)\n"
    "       fv_worldgen <folder> --input\n"
    "  writes the input demo: the block urn:InputDemo of one InputTester whose\n"
    "  InputHandler binds Jump, PadCombo and Steer, and names Input/ActionMaps.xml\n"};

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    const char* folder = nullptr;
    bool input = false;
    uint64_t entities = 100;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--input") == 0) {
            input = true;
        } else if (std::strcmp(argv[i], "--entities") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!toolcli::ReadCount(value, 1, 1000000, &entities))
                return toolcli::BadValue(kTool, "--entities", value, "a count from 1 to 1000000");
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
        } else if (folder == nullptr) {
            folder = argv[i];
        } else {
            return toolcli::UsageError(kTool, std::string("one folder only (got ") + argv[i] + ")");
        }
    }
    if (folder == nullptr) return toolcli::UsageError(kTool, "name the folder to write");
    if (input) {
        if (!worldgen::WriteInputDemoWorld(folder))
            return toolcli::WriteFailed(kTool, folder);
        std::printf("fv_worldgen: block urn:InputDemo in %s; its action map is %s (%s/Input/ActionMaps.xml)\n",
                    folder, worldgen::kInputDemoActionMapURN, folder);
        return 0;
    }
    if (!worldgen::WriteDemoWorld(folder, static_cast<uint32_t>(entities)))
        return toolcli::WriteFailed(kTool, folder);
    std::printf("fv_worldgen: block urn:Demo of %llu entities in %s\n",
                static_cast<unsigned long long>(entities), folder);
    return 0;
}
