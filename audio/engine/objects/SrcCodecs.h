// The sources of our own codecs, PCM and ADPCM, in memory and streamed, and
// their registration as codecs.
#pragma once

#include "audio/engine/plugin/AuCodec.h"

class CAuPlaybackInstance;

IAuSoftwareCodec* AuCreateBankPCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateBankADPCMSource(CAuPlaybackInstance* instance);
