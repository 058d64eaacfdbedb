// Which capture devices are instrument cables.
#include "audio/input/CaptureDevices.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

std::string Folded(const char* text) {
    std::string folded(text != nullptr ? text : "");
    for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

bool IsInstrumentCable(const CaptureDeviceInfo& device, const char* namedByHand) {
    const std::string name = Folded(device.name);
    if (namedByHand != nullptr && namedByHand[0] != '\0')
        return name.find(Folded(namedByHand)) != std::string::npos;
    if (device.channels == 1) return true;
    for (const char* marker : {"guitar", "bass", "instrument", "hi-z", "hiz", "cable"}) {
        if (name.find(marker) != std::string::npos) return true;
    }
    return false;
}
