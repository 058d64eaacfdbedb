// Our codecs' factories and their registration.
#include "audio/engine/objects/SrcCodecs.h"

#include "audio/engine/objects/SrcBankADPCM.h"
#include "audio/engine/objects/SrcBankPCM.h"

IAuSoftwareCodec* AuCreateBankPCMSource(CAuPlaybackInstance* instance) {
    return CAuSrcBankPCM::Create(instance);
}

IAuSoftwareCodec* AuCreateBankADPCMSource(CAuPlaybackInstance* instance) {
    return CAuSrcBankADPCM::Create(instance);
}
