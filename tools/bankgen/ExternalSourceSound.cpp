// Sounds of external sources.
#include "tools/bankgen/ExternalSourceSound.h"

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

SourceDescription ExternalSource(uint32_t cookie) {
    SourceDescription source;
    source.pluginKey = kCodecExternal;
    // Streamed: the block holds no offset or size into the bank's data.
    source.streamType = AuBankStream_File;
    source.mediaId = cookie;
    source.fileId = cookie;
    return source;
}

bool IsExternalSource(const SourceDescription& source) {
    return (source.pluginKey >> 16) == (kCodecExternal >> 16) && (source.pluginKey & 0xF) == 1;
}

SoundDescription ExternalSound(uint32_t soundId, uint32_t cookie, uint32_t busId) {
    SoundDescription sound;
    sound.id = soundId;
    sound.source = ExternalSource(cookie);
    sound.nodeBlock = PlainNodeBlock(busId);
    return sound;
}

}  // namespace bankgen
