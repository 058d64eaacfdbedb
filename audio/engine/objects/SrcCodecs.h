// The sources of our own codecs, PCM and ADPCM, in memory and streamed, and
// their registration as codecs.
#pragma once

#include "audio/engine/plugin/AuCodec.h"

class CAuPlaybackInstance;

IAuSoftwareCodec* AuCreateBankPCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateFilePCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateBankADPCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateFileADPCMSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateBankVorbisSource(CAuPlaybackInstance* instance);
IAuSoftwareCodec* AuCreateFileVorbisSource(CAuPlaybackInstance* instance);

// Our Vorbis media (objects/VorbisDecoder.h), played through the registry.
constexpr AuPluginID AU_CODEC_VORBIS = 0x30001;

// Registers PCM (plug-in id 1), ADPCM (2) and Vorbis (3) of company 0 with
// the codec table. Game thread, before playback; a second call answers AU_Fail and
// changes nothing.
AURESULT AuRegisterStockCodecs();
