// Our codecs' factories and their registration.
#include "audio/engine/objects/SrcCodecs.h"

#include "audio/engine/objects/SrcBankADPCM.h"
#include "audio/engine/objects/SrcBankPCM.h"
#include "audio/engine/objects/SrcBankVorbis.h"
#include "audio/engine/objects/SrcFileADPCM.h"
#include "audio/engine/objects/SrcFilePCM.h"
#include "audio/engine/objects/SrcFileVorbis.h"
#include "audio/engine/plugin/PluginRegistry.h"

// Small factories pass a playback instance to the Create of one source class each, for PCM, ADPCM
// and Vorbis, from a bank or from a file. AuRegisterStockCodecs gives them to the plug-in registry
// in pairs, one pair per codec.
IAuSoftwareCodec* AuCreateBankPCMSource(CAuPlaybackInstance* instance) {
    return CAuSrcBankPCM::Create(instance);
}

IAuSoftwareCodec* AuCreateBankADPCMSource(CAuPlaybackInstance* instance) {
    return CAuSrcBankADPCM::Create(instance);
}

IAuSoftwareCodec* AuCreateFilePCMSource(CAuPlaybackInstance* instance) {
    return CAuSrcFilePCM::Create(instance);
}

IAuSoftwareCodec* AuCreateFileADPCMSource(CAuPlaybackInstance* instance) {
    return CAuSrcFileADPCM::Create(instance);
}

IAuSoftwareCodec* AuCreateBankVorbisSource(CAuPlaybackInstance* instance) {
    return CAuSrcBankVorbis::Create(instance);
}

IAuSoftwareCodec* AuCreateFileVorbisSource(CAuPlaybackInstance* instance) {
    return CAuSrcFileVorbis::Create(instance);
}

AURESULT AuRegisterStockCodecs() {
    CAuPluginRegistry& registry = CAuPluginRegistry::Get();
    // The codec number is the upper half of the id: 0x30001 >> 16 gives 3 for Vorbis. The file
    // factory goes before the bank factory; both have the same signature, so the compiler would
    // accept a swap.
    const AURESULT pcm =
        registry.RegisterCodec(0, AU_CODEC_PCM >> 16, AuCreateFilePCMSource, AuCreateBankPCMSource);
    const AURESULT adpcm = registry.RegisterCodec(0, AU_CODEC_ADPCM >> 16, AuCreateFileADPCMSource,
                                                  AuCreateBankADPCMSource);
    const AURESULT vorbis = registry.RegisterCodec(
        0, AU_CODEC_VORBIS >> 16, AuCreateFileVorbisSource, AuCreateBankVorbisSource);
    // A refusal does not stop the later registrations, but a single one makes the whole answer
    // AU_Fail.
    return pcm == AU_Success && adpcm == AU_Success && vorbis == AU_Success ? AU_Success : AU_Fail;
}
