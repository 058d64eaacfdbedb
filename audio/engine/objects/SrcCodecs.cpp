// Our codecs' factories and their registration.
#include "audio/engine/objects/SrcCodecs.h"

#include "audio/engine/objects/SrcBankADPCM.h"
#include "audio/engine/objects/SrcBankPCM.h"
#include "audio/engine/objects/SrcFileADPCM.h"
#include "audio/engine/objects/SrcFilePCM.h"
#include "audio/engine/plugin/PluginRegistry.h"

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

AURESULT AuRegisterStockCodecs() {
    CAuPluginRegistry& registry = CAuPluginRegistry::Get();
    const AURESULT pcm = registry.RegisterCodec(0, AU_CODEC_PCM >> 16, AuCreateFilePCMSource,
                                                AuCreateBankPCMSource);
    const AURESULT adpcm = registry.RegisterCodec(0, AU_CODEC_ADPCM >> 16,
                                                  AuCreateFileADPCMSource, AuCreateBankADPCMSource);
    return pcm == AU_Success && adpcm == AU_Success ? AU_Success : AU_Fail;
}
