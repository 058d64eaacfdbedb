// The capture devices a machine offers, as the sound-input manager sees
// them: a list that may change while the program runs (cables come and go),
// the capture object of one, and which of them is an instrument cable.
//
// Thread safety: main thread (the manager's rescan).
#pragma once

#include <cstdint>
#include <vector>

class SoundCapture;

struct CaptureDeviceInfo {
    static constexpr size_t kNameLength = 128;
    int32_t index = -1;           // the device's index in the host's list of now
    char name[kNameLength] = {};  // the host's name, cut to fit
    int32_t channels = 0;         // input channels
};

class ICaptureDeviceSource {
public:
    virtual ~ICaptureDeviceSource() = default;
    // The capture devices now; false when the list cannot be read (the
    // manager then changes nothing).
    virtual bool List(std::vector<CaptureDeviceInfo>& devices) = 0;
    // A capture object of the device, not started; null when it cannot open.
    virtual SoundCapture* Open(const CaptureDeviceInfo& device) = 0;
};

// Why a capture device is (or is not) an instrument cable.
enum class CableReason {
    kNotACable,     // nothing marks it
    kSoundServer,   // a sound server's device ("pulse", "default"): not by marks
    kOtherName,     // the player named another device by hand
    kNamedByHand,   // its name holds the part the player named (InstrumentDevice)
    kNameMarker,    // its name says so
    kSingleChannel  // a single input channel: the mono input of a cable's interface
};

// A device a sound server offers over the machine's own (ALSA's "pulse",
// "default", "pipewire", "jack", any case, with or without a ":..." tail):
// it carries whatever the server routes to it, so only a name given by hand
// makes it the instrument.
bool IsSoundServerDevice(const char* name);
// The player's named part decides alone when given; else a sound server's
// device is none, and a device whose name says so ("guitar", "bass",
// "instrument", "hi-z", "cable", any case) or one with a single input
// channel (the host's mixing devices offer many) is a cable.
CableReason ClassifyCaptureDevice(const CaptureDeviceInfo& device, const char* namedByHand);
bool IsInstrumentCable(const CaptureDeviceInfo& device, const char* namedByHand);
// Words for tools and logs ("its name holds \"...\"" is the caller's).
const char* DescribeCableReason(CableReason reason);
