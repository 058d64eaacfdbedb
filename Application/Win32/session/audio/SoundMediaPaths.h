// Where the sound engine finds its files: sound banks by name and streamed
// media by id ("<id>.wem") below "Data\Audio", in the language folder first
// when one is set, and through the sound-media path hook before either (the
// session installs one that looks through the content mounts).
//
// Thread safety: the hook and the language are set on the main thread; the
// resolver answers the bank and stream threads, under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/engine/stream/StreamMgr.h"
#include "tov/Strings/utf8string.h"

// (folder, file name, out, capacity) -> true with the path to open in `out`.
using SoundMediaPathHook = bool (*)(const char* folder, const char* fileName, char* out,
                                    size_t capacity);

void SetSoundMediaPathHook(SoundMediaPathHook hook);
SoundMediaPathHook GetSoundMediaPathHook();

class TQSoundMediaResolver final : public IAuFileLocationResolver {
public:
    static constexpr const char* kAudioFolder = "Data\\Audio";
    static constexpr const char* kMediaExtension = ".wem";

    // The sub-folder of localised banks and streams ("French(France)/"),
    // empty for none; any thread may read it afterwards.
    static void SetLanguage(const char* folder);

    tov::File* Open(const char* fileName, const AU::AuFileSystemFlags* flags) override;
    tov::File* Open(uint32_t fileId, const AU::AuFileSystemFlags* flags) override;
    // The file would open.
    bool Exists(const char* fileName);
};
