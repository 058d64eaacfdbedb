// The sound engine's files: the hook, the language folder and the resolver.
#include "Application/Win32/session/audio/SoundMediaPaths.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "Application/Win32/session/audio/AudioService.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"

namespace {

// Finds and opens the sound engine's files by trying up to three places in order: the path the
// hook gives, the language folder, then the plain audio folder. The first file that opens wins.
// Lookups by media id become lookups by name, so they follow the same order. The hook is an atomic
// and the language a string under a lock, because other threads read both while the main thread
// may change them.
std::atomic<SoundMediaPathHook> s_hook{nullptr};
// Guards s_language: the main thread sets it while the bank and stream
// threads read it.
std::mutex s_languageLock;
tov::utf8string s_language;

// Returns an open file that the caller must delete, or null. A file object that exists but is not
// good is deleted here, so callers need to test only for null.
tov::File* OpenPath(const tov::utf8string& path) {
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 0, false);
    if (file != nullptr && !file->IsGood()) {
        delete file;
        file = nullptr;
    }
    return file;
}

tov::utf8string Join(const char* folder, const tov::utf8string& name) {
    tov::utf8string path(folder);
    if (!path.empty() && path.c_str()[path.size() - 1] != '\\' &&
        path.c_str()[path.size() - 1] != '/') {
        path += "\\";
    }
    return path + name;
}

}  // namespace

void SetSoundMediaPathHook(SoundMediaPathHook hook) {
    s_hook.store(hook);
}

SoundMediaPathHook GetSoundMediaPathHook() {
    return s_hook.load();
}

// Null counts as no language, which makes Open skip the language folder.
void TQSoundMediaResolver::SetLanguage(const char* folder) {
    std::lock_guard<std::mutex> hold(s_languageLock);
    s_language = folder != nullptr ? folder : "";
}

void AudioService::SetLanguage(const char* folder) {
    TQSoundMediaResolver::SetLanguage(folder);
}

tov::File* TQSoundMediaResolver::Open(const char* fileName, const AU::AuFileSystemFlags*) {
    // Names come from banks and the game: none may climb out of the folder.
    if (!AuIsSafeRelativeName(fileName)) {
        TOV_LOG(tov::kLogErr1, "audio: refused the sound file name \"%s\"",
                fileName != nullptr ? fileName : "(null)");
        return nullptr;
    }
    const tov::utf8string name(fileName);
    if (SoundMediaPathHook hook = s_hook.load()) {
        char found[1024];
        // A hook that finds nothing, or whose path does not open, is no failure: the search goes
        // on with the folders below.
        if (hook(kAudioFolder, fileName, found, sizeof found)) {
            if (tov::File* file = OpenPath(tov::utf8string(found))) return file;
        }
    }
    // The language is copied under the lock and used after it, so a slow file open never holds up
    // SetLanguage or another reader.
    tov::utf8string language;
    {
        std::lock_guard<std::mutex> hold(s_languageLock);
        language = s_language;
    }
    // The language passes the same name check as the file. It is put straight before the name, so
    // it must bring its own trailing slash: "French(France)/" and "a.bnk" give
    // "Data\Audio\French(France)/a.bnk".
    if (!language.empty() && AuIsSafeRelativeName(language.c_str())) {
        if (tov::File* file = OpenPath(Join(kAudioFolder, language + name))) return file;
    }
    return OpenPath(Join(kAudioFolder, name));
}

tov::File* TQSoundMediaResolver::Open(uint32_t fileId, const AU::AuFileSystemFlags* flags) {
    // The longest id has 10 digits; with ".wem" and the final zero that is 15 characters, well
    // within 24. Id 123 becomes "123.wem".
    char name[24];
    std::snprintf(name, sizeof name, "%u%s", fileId, kMediaExtension);
    return Open(name, flags);
}

bool TQSoundMediaResolver::Exists(const char* fileName) {
    tov::File* file = Open(fileName, nullptr);
    delete file;
    return file != nullptr;
}
