// psarc-pack: packs a folder into a package archive, lists an archive's
// members and extracts them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/MemoryBuffer.h"
#include "files/MemoryFile.h"
#include "files/IFileSystem.h"
#include "files/PsarcFileSystem.h"
#include "files/PsarcFormat.h"
#include "tools/common/ToolCli.h"
#include "tools/psarc/PsarcWriter.h"
#include "tov/Memory/Memory.h"

namespace {

// Runs in three modes: list and extract read an archive, and any other command line packs a
// folder. main picks the mode from the first argument. Both reading modes start with OpenArchive,
// which loads the whole archive into memory and turns its manifest into the list of member paths;
// ReadMember then fetches one path at a time through the same file system object. Packing gathers
// the options and two names and hands them to PackFolder.
constexpr toolcli::Tool kTool = {
    "psarc-pack",
    "usage: psarc-pack [--block-size N] [--raw] [--keep-case] <folder> <archive>\n"
    "         packs every file below the folder and prints what it packed\n"
    "       psarc-pack list <archive>\n"
    "         lists each member with its size\n"
    "       psarc-pack extract <archive> <folder>\n"
    "         writes each member below the folder\n"
    "  --block-size N  uncompressed block size (default 65536; 0 stores members whole;\n"
    "                  at most 67108864)\n"
    "  --raw           store every block uncompressed\n"
    "  --keep-case     hash paths as written instead of lower-cased\n"};

// ---------------------------------------------------------------------------
// [SECTION] Reading an archive

struct Archive {
    // Set late in OpenArchive and possibly null after a failure, so use it only once that call has
    // returned true.
    CountedPtr<PsarcFileSystem> files;
    // Paths in manifest order. They are needed to reach the data, because the archive's own
    // entries carry only path digests.
    std::vector<std::string> members;
};

// On false, reason holds a phrase without the path, such as "cannot be read"; the callers pass the
// path to toolcli::Failed beside it.
bool OpenArchive(const char* path, Archive* archive, std::string* reason) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        *reason = "cannot be read";
        return false;
    }
    std::stringstream bytes;
    bytes << stream.rdbuf();
    const std::string text = bytes.str();
    // The buffer below takes a 32-bit size, so a file of 4,294,967,295 bytes or more has to be
    // turned away before the cast.
    if (text.size() >= UINT32_MAX) {
        *reason = "is larger than a package archive can be";
        return false;
    }
    // The extra byte keeps the request above zero for an empty file; the buffer is still given the
    // true size. The buffer also receives the function that releases this block, so the allocation
    // here and FreeMallocedData have to stay a pair.
    void* data = tov::Malloc(text.size() + 1);
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    MemoryBuffer* buffer = MemoryBuffer::Create(data, static_cast<uint32_t>(text.size()), 0,
                                                &MemoryBuffer::FreeMallocedData, nullptr);
    IFilePtr file(MemoryFile::Create(buffer));
    archive->files = CountedPtr<PsarcFileSystem>(PsarcFileSystem::Create(file, 0));
    std::string manifest;
    // A null file system and an unreadable manifest share one reason. The null test must come
    // first, as the second test goes through the pointer.
    if (!archive->files || !archive->files->ReadManifest(&manifest)) {
        *reason = "is not a package archive (its tables or manifest do not read)";
        return false;
    }
    std::istringstream lines(manifest);
    std::string line;
    while (std::getline(lines, line)) {
        // An archive packed from an empty folder has an empty manifest, which gives no members and
        // still counts as success.
        if (!line.empty()) archive->members.push_back(line);
    }
    return true;
}

// A member read whole; false when it is not there or does not inflate.
bool ReadMember(PsarcFileSystem& files, const std::string& path, std::vector<uint8_t>* bytes) {
    IFilePtr member = OpenFileCounted(&files, path.c_str());
    if (!member) return false;
    bytes->resize(member->GetSize());
    // A member of zero bytes succeeds without a Read call; for others, a read shorter than the
    // reported size is a failure.
    return bytes->empty() ||
           member->Read(bytes->data(), static_cast<uint32_t>(bytes->size())) == bytes->size();
}

// A member path that stays inside the folder it is extracted to.
bool SafeMemberPath(const std::string& path) {
    // These tests look at the whole path: an empty name, a leading separator, or a colon anywhere,
    // which covers drive prefixes such as "C:".
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
        return false;
    std::string part;
    std::istringstream parts(path);
    while (std::getline(parts, part, '/')) {
        // Only a part that is exactly ".." is refused: "a/../b" fails at its second part, while
        // "a..b/c" passes. A backslash is refused in any part because Windows treats it as a
        // separator and the split here is on '/' alone.
        if (part == ".." || part.find('\\') != std::string::npos) return false;
    }
    return true;
}

int List(const char* path) {
    Archive archive;
    std::string reason;
    if (!OpenArchive(path, &archive, &reason)) return toolcli::Failed(kTool, path, reason);
    uint64_t total = 0;
    for (const std::string& member : archive.members) {
        std::vector<uint8_t> bytes;
        // The size printed is that of the bytes really read, so listing also checks that each
        // member inflates. The first one that does not ends the listing, after the lines already
        // printed.
        if (!ReadMember(*archive.files, member, &bytes))
            return toolcli::Failed(kTool, path, "member " + member + " does not read");
        std::printf("%10zu  %s\n", bytes.size(), member.c_str());
        total += bytes.size();
    }
    std::printf("%zu members, %llu bytes\n", archive.members.size(),
                static_cast<unsigned long long>(total));
    return 0;
}

int Extract(const char* path, const std::string& folder) {
    Archive archive;
    std::string reason;
    if (!OpenArchive(path, &archive, &reason)) return toolcli::Failed(kTool, path, reason);
    // All names are checked in a pass of their own, so one refused name stops the extraction
    // before anything is written.
    for (const std::string& member : archive.members) {
        if (!SafeMemberPath(member))
            return toolcli::Failed(kTool, path, "member " + member + " would leave the folder");
    }
    for (const std::string& member : archive.members) {
        std::vector<uint8_t> bytes;
        if (!ReadMember(*archive.files, member, &bytes))
            return toolcli::Failed(kTool, path, "member " + member + " does not read");
        const std::string target = folder + "/" + member;
        // A failure here comes midway: members extracted earlier stay on disk.
        if (!toolcli::WriteFile(target, bytes, &reason)) return toolcli::Failed(kTool, target, reason);
    }
    std::printf("%s: %zu members extracted to %s\n", path, archive.members.size(), folder.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    // The two command words are matched before any packing option, so a folder named "list" has to
    // be written another way, such as "./list".
    if (argc >= 2 && std::strcmp(argv[1], "list") == 0) {
        if (argc != 3 || toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, "list takes one archive");
        return List(argv[2]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "extract") == 0) {
        if (argc != 4 || toolcli::LooksLikeOption(argv[2]) || toolcli::LooksLikeOption(argv[3]))
            return toolcli::UsageError(kTool, "extract takes an archive and a folder");
        return Extract(argv[2], argv[3]);
    }
    PsarcWriterOptions options;
    std::vector<const char*> names;
    for (int argument = 1; argument < argc; ++argument) {
        const char* word = argv[argument];
        if (std::strcmp(word, "--raw") == 0) {
            options.compress = false;
        } else if (std::strcmp(word, "--keep-case") == 0) {
            options.lowerCasePaths = false;
        } else if (std::strcmp(word, "--block-size") == 0) {
            // Takes the next word and moves the index past it, so it is not collected as a name:
            // "--block-size 0 in out" leaves just "in" and "out" in names. If the option is the
            // last word, value is null.
            const char* value = argument + 1 < argc ? argv[++argument] : nullptr;
            uint64_t size = 0;
            if (!toolcli::ReadCount(value, 0, kPsarcMaxBlockSize, &size))
                return toolcli::BadValue(kTool, "--block-size", value,
                                         "a size from 0 to " + std::to_string(kPsarcMaxBlockSize));
            options.blockSize = static_cast<uint32_t>(size);
        } else if (toolcli::LooksLikeOption(word)) {
            return toolcli::UsageError(kTool, std::string("unknown option ") + word);
        } else {
            names.push_back(word);
        }
    }
    // Words are sorted by form and not by place, so options may stand before, between or after the
    // two names.
    if (names.size() != 2) return toolcli::UsageError(kTool, "name the folder and the archive");
    std::string error;
    PsarcPackSummary summary;
    // The error text already starts with the folder, file or archive concerned, so the path
    // argument stays empty.
    if (!PackFolder(names[0], names[1], options, &error, &summary))
        return toolcli::Failed(kTool, "", error);
    std::printf("%s: %zu files, %llu bytes packed into %llu\n", names[1], summary.members,
                static_cast<unsigned long long>(summary.inputBytes),
                static_cast<unsigned long long>(summary.archiveBytes));
    return 0;
}
