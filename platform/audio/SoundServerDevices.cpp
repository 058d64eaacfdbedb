#include "platform/audio/SoundServerDevices.h"

#include <cctype>
#include <string>

namespace platform {

bool IsSoundServerDevice(const char* name) {
    std::string folded(name != nullptr ? name : "");
    for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t colon = folded.find(':');
    if (colon != std::string::npos) folded.resize(colon);
    for (const char* server : {"pulse", "default", "pipewire", "jack"}) {
        if (folded == server) return true;
    }
    return false;
}

}  // namespace platform
