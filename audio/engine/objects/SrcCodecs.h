// The sources of our own codecs, PCM and ADPCM, in memory and streamed, and
// their registration as codecs.
#pragma once

#include "audio/engine/plugin/AuCodec.h"

class CAuPlaybackInstance;

IAuSoftwareCodec* AuCreateBankPCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateFilePCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateBankADPCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateFileADPCMSource(CAuPlaybackInstance* instance);

// Registers PCM (plug-in id 1) and ADPCM (2) of company 0 with the codec
// table. Game thread, before playback; a second call answers AU_Fail and
// changes nothing.
AURESULT AuRegisterStockCodecs();
