// fv_dlcpack: downloadable-content packages the game mounts.
//   keygen <secret file>   a new signing key; the secret (64 hexadecimal
//                          digits) goes to the file, the public key, for the
//                          game's "DLC.PublicKey", to the standard output
//   pack <out.dat> --key <secret file> [--cipher-key HEX] <pack folder>...
//                          each folder becomes a pack "<folder name>.psarc"
//                          (its files, and "PACKAGE_ID" with the folder's
//                          name unless it has one), listed in
//                          "PackageList.txt" of the package; the package is
//                          enciphered in whole blocks and signed: <out.dat>
//                          and <out.dat>.sig
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/saves/SaveCipher.h"
#include "files/PackageSignature.h"
#include "tools/common/ToolCli.h"
#include "tools/psarc/PsarcWriter.h"

namespace {

namespace fs = std::filesystem;

// Makes signing keys and builds signed packages from folders. main checks the words of the command
// line and hands over to Keygen or Pack. Pack turns each folder into an archive through PackOf,
// collects the archives in an outer archive, enciphers that in memory, signs the enciphered bytes
// and writes the package and then its signature. The secret that Keygen writes as hexadecimal text
// is the one Pack reads back, so the two must agree on that text form. Failures are reported where
// they are noticed and become the exit code.
constexpr toolcli::Tool kTool = {
    "fv_dlcpack",
                 "usage: fv_dlcpack keygen <secret file>\n"
                 "       fv_dlcpack pack <out.dat> --key <secret file> [--cipher-key HEX] "
                 "<pack folder>...\n"
                 "       fv_dlcpack --help | --version\n"};

// Two upper-case digits per byte, the high half first: the bytes 0A FF give "0AFF". Keygen uses it
// for both keys, and Pack parses the secret's text back.
std::string Hex(const uint8_t* bytes, size_t size) {
    std::string text;
    // Room for two digits and the terminating zero that snprintf adds.
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof(digits), "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// Reports a failed write itself, with the path and the reason, so callers just return 1.
bool WriteBytes(const std::string& path, const void* bytes, size_t size) {
    std::string reason;
    if (toolcli::WriteFile(path, bytes, size, &reason)) return true;
    toolcli::Failed(kTool, path, reason);
    return false;
}
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::string bytes;
    if (!toolcli::ReadWholeFile(path.string(), &bytes)) return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

int Keygen(const std::string& secretPath) {
    uint8_t secret[kPackageKeySize];
    // A short count is refused as well as an error: a key filled in part would leave uninitialised
    // stack bytes in the secret.
    if (getrandom(secret, sizeof(secret), 0) != static_cast<ssize_t>(sizeof(secret))) {
        std::fprintf(stderr, "fv_dlcpack: no random bytes\n");
        return 1;
    }
    uint8_t publicKey[kPackageKeySize];
    PackagePublicKey(secret, publicKey);
    // The line break makes it an ordinary text file; Pack strips it again before parsing.
    const std::string text = Hex(secret, sizeof(secret)) + "\n";
    // The secret is readable by its owner alone from its first byte on.
    umask(077);
    // The secret is stored before the public key is printed. When the write fails nothing reaches
    // the standard output, so no public key is handed out whose secret was lost.
    if (!WriteBytes(secretPath, text.data(), text.size())) return 1;
    std::printf("%s\n", Hex(publicKey, sizeof(publicKey)).c_str());
    return 0;
}

// One pack: every file below the folder, and its id.
std::vector<uint8_t> PackOf(const fs::path& folder) {
    PsarcWriter writer;
    bool hasId = false;
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code forms are used so that a folder that cannot be opened or walked ends the loop
    // instead of throwing; the check below then turns it into a message and an empty result.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) files.push_back(it->path());
    }
    if (error) {
        toolcli::Failed(kTool, folder.string(), "cannot be listed (" + error.message() + ")");
        return {};
    }
    // Directory iteration has no defined order. Sorting the paths gives the members the same order
    // on each run over the same tree.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // Member names are relative to the folder and use '/', so "packs/one/art/a.png" under
        // "packs/one" becomes "art/a.png".
        const std::string relative = file.lexically_relative(folder).generic_string();
        // The whole relative name is compared: a PACKAGE_ID at the top of the folder counts,
        // "art/PACKAGE_ID" does not.
        hasId = hasId || relative == "PACKAGE_ID";
        writer.AddMember(relative, ReadBytes(file));
    }
    if (!hasId) {
        const std::string id = folder.filename().string();
        writer.AddMember("PACKAGE_ID", id.data(), id.size());
    }
    return writer.Build();
}

// Nothing is written until all folders are packed and the result is enciphered and signed, so a
// bad key or folder leaves an existing output untouched.
int Pack(const std::string& out, const std::string& secretPath, const std::string& cipherKey,
         const std::vector<std::string>& folders) {
    TQSaveCipher::Key secret;
    std::vector<uint8_t> secretText = ReadBytes(secretPath);
    // Line ends are removed from the back alone, both "\n" and "\r\n"; other characters stay and
    // are left to the key parser.
    std::string trimmed(secretText.begin(), secretText.end());
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.pop_back();
    if (!TQParseKeyText(trimmed.c_str(), secret)) {
        return toolcli::Failed(kTool, secretPath, "holds no secret key");
    }
    TQSaveCipher::Key key;
    // The default key is in place first and a given --cipher-key overwrites it, so the option can
    // be left out.
    std::memcpy(key, DefaultPackageKey(), sizeof(key));
    if (!cipherKey.empty() && !TQParseKeyText(cipherKey.c_str(), key)) {
        return toolcli::BadValue(kTool, "--cipher-key", cipherKey.c_str(), "64 hexadecimal digits");
    }
    PsarcWriter package;
    // One name per line without ".psarc", in the order of the command line: folders a and b give
    // "a\nb\n" beside the members a.psarc and b.psarc.
    std::string list;
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(folder);
        std::error_code error;
        if (!fs::is_directory(path, error)) return toolcli::Failed(kTool, folder, "is no folder");
        const std::string name = fs::absolute(path).lexically_normal().filename().string();
        const std::vector<uint8_t> pack = PackOf(path);
        // An empty vector is PackOf's sign of failure. A pack that was built has at least its
        // PACKAGE_ID member.
        if (pack.empty()) return 1;
        package.AddMember(name + ".psarc", pack);
        list += name + "\n";
    }
    package.AddMember("PackageList.txt", list.data(), list.size());
    std::vector<uint8_t> bytes = package.Build();
    // This check also has to come before the block arithmetic below, which narrows the size to 32
    // bits.
    if (bytes.empty()) return toolcli::Failed(kTool, out, "the package outgrows the format's 32-bit sizes");
    // Whole blocks are enciphered; a shorter tail stays as it is.
    const uint32_t whole = static_cast<uint32_t>(bytes.size() / TQSaveCipher::kBlockSize) *
                           TQSaveCipher::kBlockSize;
    uint32_t length = whole;
    TQSaveCipher(key).EncipherInPlace(bytes.data(), length);
    uint8_t signature[kPackageSignatureSize];
    // Signing comes after enciphering and covers all bytes, the plain tail included. The signature
    // therefore matches the file as stored, and a reader can check it before deciphering; swapping
    // the two steps would break that.
    SignPackage(secret, bytes.data(), bytes.size(), signature);
    // The signature is written once the package itself has been written; either failure gives exit
    // code 1.
    if (!WriteBytes(out, bytes.data(), bytes.size()) ||
        !WriteBytes(out + ".sig", signature, sizeof(signature)))
        return 1;
    std::printf("%s: %zu packs, %zu bytes, signed\n", out.c_str(), folders.size(), bytes.size());
    return 0;
}

}  // namespace

int main(int count, char** arguments) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, count, arguments, &code)) return code;
    const std::string command = count > 1 ? arguments[1] : "";
    if (command == "keygen") {
        // Exactly one word must follow keygen, and one that looks like an option is not taken as a
        // file name.
        if (count != 3 || toolcli::LooksLikeOption(arguments[2]))
            return toolcli::UsageError(kTool, "keygen takes the secret file to write");
        return Keygen(arguments[2]);
    }
    if (command == "pack") {
        // Catches a forgotten package name: in "pack --key k folder" the option would otherwise
        // become the output file.
        if (count < 3 || toolcli::LooksLikeOption(arguments[2]))
            return toolcli::UsageError(kTool, "pack takes the package to write first");
        const std::string out = arguments[2];
        std::string secret;
        std::string cipherKey;
        std::vector<std::string> folders;
        for (int i = 3; i < count; ++i) {
            const std::string argument = arguments[i];
            const bool key = argument == "--key";
            // Both options take the next word as their value and share this branch; the flag picks
            // the variable and the wording of the error. A repeated option replaces the earlier
            // value.
            if (key || argument == "--cipher-key") {
                if (i + 1 >= count || toolcli::LooksLikeOption(arguments[i + 1]))
                    return toolcli::BadValue(kTool, arguments[i], nullptr,
                                             key ? "the secret file" : "64 hexadecimal digits");
                (key ? secret : cipherKey) = arguments[++i];
            } else if (toolcli::LooksLikeOption(arguments[i])) {
                return toolcli::UsageError(kTool, "unknown option " + argument);
            } else {
                folders.push_back(argument);
            }
        }
        // Tested after the loop because options and folders may come in any order.
        if (secret.empty()) return toolcli::UsageError(kTool, "pack needs --key <secret file>");
        if (folders.empty()) return toolcli::UsageError(kTool, "pack needs at least one pack folder");
        return Pack(out, secret, cipherKey, folders);
    }
    if (!command.empty() && toolcli::LooksLikeOption(command.c_str()))
        return toolcli::UsageError(kTool, "unknown option " + command);
    return toolcli::UsageError(kTool, "keygen or pack");
}
