// The sound libraries' modules kept loaded for the leak checker, for every
// program that starts PortAudio (the output sink and the capture devices
// call it).
//
// On a desktop, ALSA's configuration loads PulseAudio's ALSA plug-in (and
// the other plug-ins of its conf.d) into the process when PortAudio probes
// the devices; the plug-ins and the PulseAudio client library keep records
// for the process's life. Only allocations made inside those libraries are
// let go: a leak of our own that merely passes through ALSA or PortAudio is
// still reported.
//
// ALSA unloads its plug-ins (and with them the PulseAudio client) when
// PortAudio ends, before the leak checker runs at exit: unmapped, their
// globals no longer hold what they point to, and their frames have no module
// name left to match. KeepSoundLibraryModulesLoaded, called right after
// PortAudio has probed the devices, keeps those modules loaded until the
// process ends, as in a program that never unloads them.
//
// The suppressions themselves are the build's one list for every program
// (platform/leakcheck/LeakCheckDefaults.cpp).
#pragma once

namespace win32 {

void KeepSoundLibraryModulesLoaded();
}  // namespace win32
