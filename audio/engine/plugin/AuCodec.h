// Factories of codec sources: one for media streamed from a file, one for
// media held in memory. Each takes the playback instance the source plays for
// and answers the voice source, or null.
#pragma once

#include "audio/engine/core/AuTypes.h"

class CAuPlaybackInstance;
class IAuSoftwareCodec;

namespace AU {

using AuCreateFileSourceCallback = IAuSoftwareCodec* (*)(CAuPlaybackInstance* context);
using AuCreateBankSourceCallback = IAuSoftwareCodec* (*)(CAuPlaybackInstance* context);

}  // namespace AU
