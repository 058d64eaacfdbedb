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

// An instrument cable: a device whose name says so ("guitar", "bass",
// "instrument", "hi-z", "cable", any case), one with a single input channel
// (the mono input of a cable's interface; the host's mixing devices offer
// many), or one whose name holds the part the player named by hand.
bool IsInstrumentCable(const CaptureDeviceInfo& device, const char* namedByHand);
