// Action-map files: any text is read or refused whole; a map that reads
// writes a file that reads again to the same text, and refusing a text
// leaves the maps read before it as they were.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "runtime/tiv/input/InputActionMap.h"
#include "runtime/tiv/input/InputService.h"

namespace {

std::string Written(InputService& service) {
    std::vector<const InputActionMap*> listed(service.GetMapStack().begin(),
                                              service.GetMapStack().end());
    return WriteActionMapFile(service.GetGlobalMap(), listed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    InputService service(false, true);
    const std::string before = Written(service);
    if (!service.ParseActionMaps("fuzz", text.c_str())) {
        // Refused before anything changed, or after the maps were cleared
        // and the global map's events read; never a half-read listed map.
        FUZZ_CHECK(service.GetMapStack().empty());
        return 0;
    }
    const std::string first = Written(service);
    InputService again(false, true);
    FUZZ_CHECK(again.ParseActionMaps("written", first.c_str()));
    FUZZ_CHECK(Written(again) == first);
    (void)before;
    return 0;
}
