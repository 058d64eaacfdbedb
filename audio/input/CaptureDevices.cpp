// Which capture devices are instrument cables.
#include "audio/input/CaptureDevices.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/audio/SoundServerDevices.h"

namespace {

// Sorts a capture device into a reason by its name and channel count; the first test that matches
// wins. IsInstrumentCable then accepts three of the reasons, and DescribeCableReason puts each
// into words. Names are compared in lower case, with null read as empty.
std::string Folded(const char* text) {
    std::string folded(text != nullptr ? text : "");
    for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

bool IsSoundServerDevice(const char* name) {
    // The platform:: prefix is needed: without it this function would call itself.
    return platform::IsSoundServerDevice(name);
}

CableReason ClassifyCaptureDevice(const CaptureDeviceInfo& device, const char* namedByHand) {
    const std::string name = Folded(device.name);
    // A name given by hand decides alone: a match takes even a sound server's device, a mismatch
    // refuses even a "guitar". An empty one counts as not given, since it would be found in every
    // name.
    if (namedByHand != nullptr && namedByHand[0] != '\0') {
        return name.find(Folded(namedByHand)) != std::string::npos ? CableReason::kNamedByHand
                                                                    : CableReason::kOtherName;
    }
    // Tested before the markers and the channel count, so a mono server device is not taken for a
    // cable.
    if (IsSoundServerDevice(device.name)) return CableReason::kSoundServer;
    // Markers must be lower case, as the name is folded; they match anywhere in it.
    for (const char* marker : {"guitar", "bass", "instrument", "hi-z", "hiz", "cable"}) {
        if (name.find(marker) != std::string::npos) return CableReason::kNameMarker;
    }
    if (device.channels == 1) return CableReason::kSingleChannel;
    return CableReason::kNotACable;
}

bool IsInstrumentCable(const CaptureDeviceInfo& device, const char* namedByHand) {
    const CableReason reason = ClassifyCaptureDevice(device, namedByHand);
    return reason == CableReason::kNamedByHand || reason == CableReason::kNameMarker ||
           reason == CableReason::kSingleChannel;
}

const char* DescribeCableReason(CableReason reason) {
    switch (reason) {
        case CableReason::kSoundServer:
            return "a sound server's device: taken only when InstrumentDevice names it";
        case CableReason::kOtherName:
            return "InstrumentDevice names another device";
        case CableReason::kNamedByHand:
            return "its name holds InstrumentDevice";
        case CableReason::kNameMarker:
            return "its name says it is an instrument cable";
        case CableReason::kSingleChannel:
            return "a single input channel";
        // Leaves the switch for the shared text below, which also serves a value outside the
        // listed cases.
        case CableReason::kNotACable:
            break;
    }
    return "nothing marks it as an instrument cable";
}
