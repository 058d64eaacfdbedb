// fv_contentgen <folder> [--songs N] [--seed N] [--career]: writes a generated
// content folder ("<folder>/Data/...") that fretvault loads into its database.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/ToolCli.h"
#include "tools/contentgen/ContentWriter.h"

namespace {

// The limit of 1000000 songs stands in this text, in the check in main and in its error message;
// change them together.
constexpr toolcli::Tool kTool = {
    "fv_contentgen",
    "usage: fv_contentgen <folder> [--songs N] [--seed N] [--career]\n"
    "Writes a generated content folder (<folder>/Data/...) of N songs (12; 0 to\n"
    "1000000) from the seed (1) that fretvault loads into its database. A folder\n"
    "that holds content already keeps it: the songs and load-list lines are added.\n"
    "--career adds the career: rank ladders, points awards, statistics thresholds,\n"
    "timeline point templates, the ranks' unlock entries and a profile's career\n"
    "members.\n"};

}  // namespace

int main(int argumentCount, char** arguments) {
    int code = 0;
    // Comes before the arguments are read, so help and version need no folder.
    if (toolcli::AnswerHelpOrVersion(kTool, argumentCount, arguments, &code)) return code;
    ContentOptions options;
    const char* folder = nullptr;
    for (int i = 1; i < argumentCount; ++i) {
        const char* option = arguments[i];
        const bool songs = std::strcmp(option, "--songs") == 0;
        if (songs || std::strcmp(option, "--seed") == 0) {
            // Moving the index on takes the value out of the loop. It is null when the option is
            // the last word. After "--songs", a word such as "--career" is taken as the value and
            // refused.
            const char* value = i + 1 < argumentCount ? arguments[++i] : nullptr;
            uint64_t number = 0;
            const uint64_t most = songs ? 1000000 : UINT32_MAX;
            // Both limits fit in 32 bits, so the cast below loses nothing. An option given twice
            // keeps its last value.
            if (!toolcli::ReadCount(value, 0, most, &number))
                return toolcli::BadValue(kTool, option, value,
                                         songs ? "a count from 0 to 1000000" : "a number from 0 to 4294967295");
            (songs ? options.songCount : options.seed) = static_cast<uint32_t>(number);
        } else if (std::strcmp(option, "--career") == 0) {
            options.career = true;
        } else if (toolcli::LooksLikeOption(option)) {
            // A folder name that looks like an option is a mistyped command line.
            return toolcli::UsageError(kTool, std::string("unknown option ") + option);
        } else if (folder == nullptr) {
            folder = option;
        } else {
            return toolcli::UsageError(kTool, std::string("one folder only (got ") + option + ")");
        }
    }
    // Tested after the loop, as the folder may stand before, between or after the options.
    if (folder == nullptr) return toolcli::UsageError(kTool, "name the folder to write");
    if (!WriteContentFolder(folder, options)) return toolcli::WriteFailed(kTool, folder);
    // The count is the number of songs asked for, not the total in a folder that held some
    // already.
    std::printf("%s: %u songs%s\n", folder, options.songCount,
                options.career ? ", the career" : "");
    return 0;
}
