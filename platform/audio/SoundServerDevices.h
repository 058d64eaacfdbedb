// Devices a sound server offers through ALSA (its "pulse", "default",
// "pipewire" or "jack" device, any case, with or without a ":..." tail).
// Such a device carries whatever the server routes to it, and it is served
// by the server's client thread at normal priority: both the capture side
// (never a cable by its name) and the output side (a buffer that rides out
// that thread's delays) treat it apart from a device of the machine's own.
#pragma once

namespace platform {

bool IsSoundServerDevice(const char* name);

}  // namespace platform
