// fv_contentgen <folder> [--songs N] [--seed N]: writes a generated content
// folder ("<folder>/Data/...") that fretvault loads into its database.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/ToolCli.h"
#include "tools/contentgen/ContentWriter.h"

namespace {

constexpr toolcli::Tool kTool = {
    "fv_contentgen",
    "usage: fv_contentgen <folder> [--songs N] [--seed N]\n"
    "Writes a generated content folder (<folder>/Data/...) of N songs (12; 0 to\n"
    "1000000) from the seed (1) that fretvault loads into its database. A folder\n"
    "that holds content already keeps it: the songs and load-list lines are added.\n"};

}  // namespace

int main(int argumentCount, char** arguments) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argumentCount, arguments, &code)) return code;
    ContentOptions options;
    const char* folder = nullptr;
    for (int i = 1; i < argumentCount; ++i) {
        const char* option = arguments[i];
        const bool songs = std::strcmp(option, "--songs") == 0;
        if (songs || std::strcmp(option, "--seed") == 0) {
            const char* value = i + 1 < argumentCount ? arguments[++i] : nullptr;
            uint64_t number = 0;
            const uint64_t most = songs ? 1000000 : UINT32_MAX;
            if (!toolcli::ReadCount(value, 0, most, &number))
                return toolcli::BadValue(kTool, option, value,
                                         songs ? "a count from 0 to 1000000" : "a number from 0 to 4294967295");
            (songs ? options.songCount : options.seed) = static_cast<uint32_t>(number);
        } else if (toolcli::LooksLikeOption(option)) {
            // A folder name that looks like an option is a mistyped command line.
            return toolcli::UsageError(kTool, std::string("unknown option ") + option);
        } else if (folder == nullptr) {
            folder = option;
        } else {
            return toolcli::UsageError(kTool, std::string("one folder only (got ") + option + ")");
        }
    }
    if (folder == nullptr) return toolcli::UsageError(kTool, "name the folder to write");
    if (!WriteContentFolder(folder, options)) return toolcli::WriteFailed(kTool, folder);
    std::printf("%s: %u songs\n", folder, options.songCount);
    return 0;
}
