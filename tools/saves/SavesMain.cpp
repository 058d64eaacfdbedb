// fv_saves: the players' save files without the game.
//   list <folder>             the local profiles of a user's cloud folder and
//                             how each profile's files read
//   dump <file>               a save file's header, how it reads and what it
//                             holds (a profile document's kind and JSON text)
//   write <folder> NAME...    save files of profiles with those names
// Options: --key HEX (the "Saves.Key" setting), --user ID (the platform user;
// dump and list check it when given, write stores it; 1 by default), --kind
// current|text|table (the profile document's kind written: the current
// kind's JSON values, or an older save's XML profile document).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/json/JSONLibrary.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONWriter.h"
#include "data/saves/LocalProfileList.h"
#include "data/saves/ProfileSaveBlob.h"
#include "data/saves/SaveContainer.h"
#include "platform/cloud/CloudFolder.h"
#include "tools/common/ToolCli.h"

namespace {

// What the command line asks for, filled by Run and passed read-only to the commands. The
// initialisers are the defaults that the usage text shows in brackets, so the two must change
// together.
struct Options {
    // Run copies the default key in here before it looks at the arguments, so a --key later on the
    // line replaces it.
    TQSaveCipher::Key key = {};
    uint64_t user = 1;
    // Kept apart from the number because any number, 0 and 1 included, is a valid user. While this
    // is false, Open checks no user at all, but Store still writes the value of user into the
    // file.
    bool userGiven = false;
    std::string kind = "current";
    // The arguments after the command that are neither options nor option values, in their order:
    // the folder or file first, then for write the names.
    std::vector<std::string> positional;
};

constexpr toolcli::Tool kTool = {
    "fv_saves",
                 "usage: fv_saves list <folder> [--key HEX] [--user ID]\n"
                 "       fv_saves dump <file> [--key HEX] [--user ID]\n"
                 "       fv_saves write <folder> [--key HEX] [--user ID] [--kind K] NAME...\n"
                 "       fv_saves --help | --version\n"
                 "  --key HEX                  64 hexadecimal digits (the Saves.Key setting)\n"
                 "  --user ID                  the platform user, 0 to 18446744073709551615 (1)\n"
                 "  --kind current|text|table  the profile document's kind (current)\n"};

// Reads in pieces of 64 KiB and gives up as soon as the size limit is passed, so a huge file costs
// at most the limit and one more piece of memory. A file of exactly the limit is accepted, and an
// empty one succeeds with no bytes. On an oversized file the answer is false, although bytes
// already holds what was read.
bool ReadFile(const std::string& path, TQSaveBytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > platform::kMaxCloudFileSize) break;
    }
    std::fclose(file);
    return bytes.size() <= platform::kMaxCloudFileSize;
}

// The one way in for dump, list and write's reading of the old list, so the key and user rules are
// the same for all three. A null user pointer tells Unpack to accept any user. The file is taken
// by value: whatever Unpack does to the buffer, the caller's own bytes stay as they were.
SaveLoadResult Open(const Options& options, TQSaveBytes file, TQSaveBytes& plain) {
    return TQSaveContainer::Unpack(TQSaveCipher(options.key), options.userGiven ? &options.user : nullptr,
                                   file.data(), file.size(), plain);
}

// Copies the JSON text into a std::string, so the result outlives the local utf8string. Dump uses
// the returned temporary's c_str() inside the same printf call, where it is still alive.
std::string Text(const JSONValue* value) {
    tov::utf8string text;
    JSONWriteToString(value, text);
    return text.c_str();
}

int Dump(const Options& options, const std::string& path) {
    TQSaveBytes file;
    if (!ReadFile(path, file)) {
        std::fprintf(stderr, "fv_saves: cannot read %s\n", path.c_str());
        return 1;
    }
    // The header is printed before anything is unpacked and needs no key, so a file that fails
    // with the given key or user still shows which user and version it claims.
    TQSaveContainerHeader header;
    TQSaveContainer::ReadHeader(file.data(), file.size(), header);
    std::printf("file %s: %zu bytes, magic 0x%08X, version %u, user %llu, plain length %u\n",
                path.c_str(), file.size(), header.magic, header.version,
                static_cast<unsigned long long>(header.userId), header.plainLength);
    TQSaveBytes plain;
    const SaveLoadResult result = Open(options, file, plain);
    std::printf("result %d (%s)\n", result, TQDescribeSaveLoadResult(result));
    // Any result but success ends here with exit code 1, after the header and the reason have been
    // printed.
    if (result != kSaveLoadSuccess) return 1;
    const uint32_t kind = TQGetProfileBlobKind(plain.data(), plain.size());
    if (kind != kProfileBlobKindCurrent && kind != kProfileBlobKindChunkTable) {
        // A text: the list, the persistent data or an older text document.
        const std::string text(plain.begin(), plain.end());
        // Printing stops at the first zero byte. The persistent data that write stores is "{}"
        // with its terminator, three bytes, and shows as "{}"; a text stored without a terminator
        // prints whole, since std::string adds one.
        std::printf("text:\n%s\n", text.c_str());
        return 0;
    }
    // Unpack fills chunks beside the blob it returns. Both are shown below whatever the kind: a
    // document without a tree skips the JSON, and one without chunks skips the loop.
    TQSaveChunkList chunks;
    std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Unpack(plain.data(), plain.size(), chunks);
    // The kind is printed even when the document is damaged, that is when Unpack gives no blob;
    // then the exit code is 1.
    std::printf("profile document, kind 0x%08X%s\n", kind, blob == nullptr ? ": damaged" : "");
    if (blob == nullptr) return 1;
    if (blob->GetTree() != nullptr) std::printf("%s\n", Text(blob->GetTree()).c_str());
    for (size_t i = 0; i < chunks.size(); ++i) {
        tov::utf8string chunkText;
        // A chunk that does not inflate as text is no error: its line has just the number and the
        // size.
        const bool isText = TQInflateTextChunk(chunks[i], chunkText);
        std::printf("chunk %zu: %zu bytes%s%s\n", i, chunks[i].size(), isText ? ": " : "",
                    isText ? chunkText.c_str() : "");
    }
    return 0;
}

int List(const Options& options, const std::string& folder) {
    platform::CloudFolder cloud(folder);
    std::vector<uint8_t> stored;
    if (!cloud.Read(TQLocalProfileList::kFileName, stored)) {
        std::fprintf(stderr, "fv_saves: %s has no %s\n", folder.c_str(), TQLocalProfileList::kFileName);
        return 1;
    }
    TQSaveBytes plain;
    const SaveLoadResult result = Open(options, TQSaveBytes(stored.begin(), stored.end()), plain);
    TQLocalProfileList list;
    // Parse gets a pointer and no length, so the text needs a zero at its end. Adding it before
    // the result is checked does no harm, as the test below skips Parse when unpacking failed.
    plain.push_back(0);
    uint32_t skipped = 0;
    if (result != kSaveLoadSuccess || !list.Parse(reinterpret_cast<const char*>(plain.data()), &skipped)) {
        // The container can read well while the list inside it does not parse. The result is then
        // still success, so kSaveLoadInvalid is described in its place; otherwise the message
        // would give success as the reason.
        std::fprintf(stderr, "fv_saves: %s does not read (%s)\n", TQLocalProfileList::kFileName,
                     TQDescribeSaveLoadResult(result == kSaveLoadSuccess ? kSaveLoadInvalid : result));
        return 1;
    }
    std::printf("%zu local profiles%s\n", list.GetEntries().size(),
                skipped > 0 ? " (damaged entries skipped)" : "");
    for (const TQLocalProfile& entry : list.GetEntries()) {
        std::printf("%s %s, last saved %.0f:", entry.uniqueId.ToString().c_str(),
                    entry.playerName.c_str(), entry.lastModified);
        // The same two names that Write stores for each profile. The line is printed piece by
        // piece and ended after this loop.
        for (const char* name : {"PROFILE", "PRFLDB"}) {
            const tov::utf8string fileName = TQMakeSaveFileName(&entry.uniqueId, name);
            std::vector<uint8_t> bytes;
            // A missing file is noted and the loop goes on. Missing or unreadable profile files do
            // not change the exit code, which is 0 once the list itself has been read.
            if (!cloud.Read(fileName.c_str(), bytes)) {
                std::printf(" %s missing", name);
                continue;
            }
            TQSaveBytes content;
            // This tests the container alone: content is dropped without unpacking the profile
            // document in it. A file can thus show success here and still be called damaged by
            // dump.
            const SaveLoadResult read = Open(options, TQSaveBytes(bytes.begin(), bytes.end()), content);
            std::printf(" %s %d (%s)", name, read, TQDescribeSaveLoadResult(read));
        }
        std::printf("\n");
    }
    return 0;
}

// Ids follow the names, so fixtures are the same every time.
tov::ID128 IdOf(const std::string& name) {
    // The 64-bit FNV-1a hash of the name. The cast keeps bytes above 0x7F from being sign-extended
    // where char is signed, which would change the ids from one platform to another.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    tov::ID128 id;
    // The hash has 8 bytes and the id 16, so the hash is used twice, low byte first, and i * 31
    // keeps the halves from being equal. Bytes 1 and 9 both start from hash byte 1: the first is
    // XORed with 31 (0x1F), the second with 279, which the cast cuts to 0x17.
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<uint8_t>((hash >> (8 * (i % 8))) ^ (i * 31));
    // Marks the id as a version 4 UUID whose third field is stored low byte first: the high half
    // of byte 7 becomes 4 and the top two bits of byte 8 become binary 10. So 0xAB in byte 7 turns
    // into 0x4B, and 0xFF in byte 8 into 0xBF.
    id.bytes[7] = static_cast<uint8_t>((id.bytes[7] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

// An older save's XML profile document: the profile's values, and one song
// save with a score and a phrase, as the song records keep them. Types are
// the data types' codes as signed 32-bit decimals.
std::string OlderProfileXml(const std::string& name) {
    // A type code is the signed reading of a 32-bit value: -268435449 is 0xF0000007 and -268435443
    // is 0xF000000D. The name goes into both LastArrangement and Song_DataFileIdStr, which lets
    // the documents of several profiles be told apart. The text and table kinds both wrap this
    // same document.
    return "<Profile>\n"
           "  <ROOT model=\"TQProfile\">\n"
           "    <field name=\"SongsPlayed\" type=\"-268435449\" value=\"1\"/>\n"  // SInt32
           "    <field name=\"LastArrangement\" type=\"-268435443\" value=\"" + name + "\"/>\n"
           "    <entity name=\"SongSaves\" model=\"TQSongSaves\">\n"
           "      <entities name=\"SongEntities\">\n"
           "        <field key=\"0\" model=\"TQSongSave\">\n"
           "          <field name=\"Song_DataFileIdStr\" type=\"-268435443\" value=\"" + name + "\"/>\n"
           "          <field name=\"HighScore\" type=\"-268435444\" value=\"50000.000000\"/>\n"
           "          <fields name=\"Scores\" type=\"-268435444\">\n"
           "            <field key=\"0\" value=\"50000.000000\"/>\n"
           "          </fields>\n"
           "          <entities name=\"Phrases\">\n"
           "            <field key=\"0\" model=\"TQPhraseSave\">\n"
           "              <field name=\"ProfileName\" type=\"-268435443\" value=\"phrase0\"/>\n"
           "              <field name=\"PhraseLevel\" type=\"-268435448\" value=\"2\"/>\n"  // UInt32
           "            </field>\n"
           "          </entities>\n"
           "        </field>\n"
           "      </entities>\n"
           "    </entity>\n"
           "  </ROOT>\n"
           "</Profile>\n";
}

// Packs and writes one file under the given key and user. The write is not tried when packing
// fails, and either failure gives the same message and false. The user stored is options.user even
// when --user was not given.
bool Store(const Options& options, platform::CloudFolder& cloud, const tov::utf8string& name,
           const TQSaveBytes& plain) {
    TQSaveBytes file;
    if (!TQSaveContainer::Pack(TQSaveCipher(options.key), options.user, plain.data(),
                               static_cast<uint32_t>(plain.size()), file) ||
        !cloud.Write(name.c_str(), file.data(), file.size())) {
        std::fprintf(stderr, "fv_saves: cannot write %s\n", name.c_str());
        return false;
    }
    return true;
}

int Write(const Options& options, const std::string& folder, const std::vector<std::string>& names) {
    platform::CloudFolder cloud(folder);
    TQLocalProfileList list;
    // Profiles already listed stay.
    std::vector<uint8_t> stored;
    // Opening the old list takes the key it was written with, and its user too if --user is given.
    // With no list in the folder, the new one starts empty.
    if (cloud.Read(TQLocalProfileList::kFileName, stored)) {
        TQSaveBytes plain;
        if (Open(options, TQSaveBytes(stored.begin(), stored.end()), plain) == kSaveLoadSuccess) {
            plain.push_back(0);
            list.Parse(reinterpret_cast<const char*>(plain.data()));
        }
    }
    // Times are counted up from a fixed number and not taken from the clock, so that the same
    // commands give the same files. With two profiles already listed, the next two names get
    // 1700000002 and 1700000003.
    double modified = 1700000000.0 + static_cast<double>(list.GetEntries().size());
    for (const std::string& name : names) {
        TQLocalProfile entry;
        entry.uniqueId = IdOf(name);
        entry.playerName = name.c_str();
        entry.lastModified = modified++;
        list.Add(entry);
        // The same two values that OlderProfileXml gives at its root, so the profile reads alike
        // in the current kind and the older ones.
        const std::string values = "{\"SongsPlayed\" : 1, \"LastArrangement\" : \"" + name + "\"}";
        TQSaveBytes document;
        if (options.kind == "text") {
            // The text from the tag on: "orP" and the document's first '<'.
            TQWriteTextKindBlob(tov::utf8string(("orP" + OlderProfileXml(name)).c_str()), document);
        } else if (options.kind == "table") {
            const std::string xml = OlderProfileXml(name);
            // The table has a single chunk, which holds the whole XML document compressed.
            TQSaveChunkList chunks(1);
            if (!TQCompressTextToChunk(xml.c_str(), xml.size(), chunks[0]) ||
                !TQWriteChunkTableBlob(chunks, document))
                return 1;
        } else {
            // The parser takes the address of its text pointer, hence the separate variable; it
            // points into values, which has to stay alive during the parse.
            const char* cursor = values.c_str();
            JSONValuePtr tree = JSONParseText(&cursor, nullptr);
            std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Create(kProfileBlobKindCurrent);
            blob->SetTree(tree->AsObject());
            if (!blob->Pack(document)) return 1;
        }
        // An empty JSON object. The size passed below is one more than the string's, so the
        // terminating zero is stored with it.
        const std::string persistent = "{}";
        if (!Store(options, cloud, TQMakeSaveFileName(&entry.uniqueId, "PROFILE"), document) ||
            !Store(options, cloud, TQMakeSaveFileName(&entry.uniqueId, "PRFLDB"),
                   TQSaveBytes(persistent.c_str(), persistent.c_str() + persistent.size() + 1))) {
            return 1;
        }
        std::printf("%s %s\n", entry.uniqueId.ToString().c_str(), name.c_str());
    }
    // The list goes out last, after the files of all the names. A failure above returns before
    // this point, so the stored list never gains a profile whose files could not be written; files
    // written earlier in that run stay in the folder unlisted.
    TQSaveBytes bytes;
    list.Serialize(bytes);
    return Store(options, cloud, TQLocalProfileList::kFileName, bytes) ? 0 : 1;
}

int Run(int count, char** arguments) {
    Options options;
    std::memcpy(options.key, TQDefaultSaveKey(), sizeof(options.key));
    // Starts at 2 because argument 1 is the command. Options may stand before, between or after
    // the positional arguments, and each one with a value skips it with its own ++i.
    for (int i = 2; i < count; ++i) {
        const std::string argument = arguments[i];
        // Null when the option is the last argument.
        const char* value = i + 1 < count ? arguments[i + 1] : nullptr;
        if (argument == "--key") {
            if (value == nullptr || !TQParseKeyText(value, options.key))
                return toolcli::BadValue(kTool, "--key", value, "64 hexadecimal digits");
            ++i;
        } else if (argument == "--user") {
            if (!toolcli::ReadCount(value, 0, UINT64_MAX, &options.user))
                return toolcli::BadValue(kTool, "--user", value, "a user number");
            options.userGiven = true;
            ++i;
        } else if (argument == "--kind") {
            // Checked here, so that Write can treat whatever is neither text nor table as current.
            if (value == nullptr || (std::strcmp(value, "current") != 0 && std::strcmp(value, "text") != 0 &&
                                     std::strcmp(value, "table") != 0))
                return toolcli::BadValue(kTool, "--kind", value, "current, text or table");
            options.kind = value;
            ++i;
        } else if (toolcli::LooksLikeOption(argument.c_str())) {
            return toolcli::UsageError(kTool, "unknown option " + argument);
        } else {
            options.positional.push_back(argument);
        }
    }
    // Empty when there are no arguments at all, which matches no command and ends in the usage
    // error at the bottom.
    const std::string command = count > 1 ? arguments[1] : "";
    if (command == "list" && options.positional.size() == 1) return List(options, options.positional[0]);
    if (command == "dump" && options.positional.size() == 1) return Dump(options, options.positional[0]);
    // At least two: the folder and one name.
    if (command == "write" && options.positional.size() >= 2) {
        return Write(options, options.positional[0],
                     std::vector<std::string>(options.positional.begin() + 1, options.positional.end()));
    }
    // Catches an option where the command belongs. For "fv_saves --user 5" the loop above sees
    // just "5" and takes it as positional, so this is where --user gets reported.
    if (count > 1 && toolcli::LooksLikeOption(arguments[1]))
        return toolcli::UsageError(kTool, std::string("unknown option ") + arguments[1]);
    return toolcli::UsageError(kTool, "list <folder>, dump <file> or write <folder> NAME...");
}

}  // namespace

int main(int count, char** arguments) {
    int answer = 0;
    // Help and version are answered before the JSON library is started, so this return has nothing
    // to shut down.
    if (toolcli::AnswerHelpOrVersion(kTool, count, arguments, &answer)) return answer;
    JSONLibraryStartup();
    // Run is a function of its own so that the JSON trees and blobs its commands hold are
    // destroyed before the library they come from is shut down.
    const int code = Run(count, arguments);
    JSONLibraryShutdown();
    return code;
}
