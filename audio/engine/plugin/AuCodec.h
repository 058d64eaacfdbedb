// Codecs: the voice sources that decode a sound's media, and the factories
// the plug-in registry keeps for them (one for media streamed from a file,
// one for media held in memory). Each factory takes the playback instance
// the source plays for and answers the source, or null.
//
// Thread safety: sources are made, run and destroyed on the audio thread.
#pragma once

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/objects/VPLNode.h"

class CAuPlaybackInstance;

namespace AU {
class IAuPluginParam;
}

// What every voice source does, whatever its media. Every codec derives from
// CAuVPLSrcNode (objects/VPLSrcNode.h), which gives the shared behaviour;
// the voice reaches its source through that class.
class IAuSoftwareCodec : public CAuVPLNode {
public:
    // Opens the media and learns its format (written into the playback
    // instance). AU_Success when ready; AU_FormatNotReady while a stream has
    // not delivered its header yet (ask again next buffer); else a failure.
    virtual AURESULT StartStream() = 0;
    virtual void StopStream() = 0;
    // Fills the record with up to its capacity of interleaved frames and
    // sets its state: AU_DataReady, AU_NoMoreData at the end of the media,
    // AU_NoDataReady while a stream has nothing yet, or a failure.
    virtual void GetBuffer(AuMixBuffer& buffer) = 0;
    // Milliseconds of the whole play with its loops; 0 for an endless one.
    virtual float GetDuration() const = 0;
    // The current pass becomes the last one.
    virtual AURESULT StopLooping() = 0;
    // The parameter object of a plug-in source; null for a codec.
    virtual AU::IAuPluginParam* QueryPluginParam() { return nullptr; }
    // Moves to the position the playback instance asks for.
    virtual AURESULT Seek() = 0;
};

namespace AU {

using AuCreateFileSourceCallback = IAuSoftwareCodec* (*)(CAuPlaybackInstance* context);
using AuCreateBankSourceCallback = IAuSoftwareCodec* (*)(CAuPlaybackInstance* context);

}  // namespace AU
