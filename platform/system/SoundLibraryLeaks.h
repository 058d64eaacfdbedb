// The leak checker's suppressions for the sound libraries' own allocations,
// for every program that starts PortAudio (the output sink and the capture
// devices include this header, so a program gets them with either).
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
// Weak, so that a program with suppressions of its own (the GL drivers')
// keeps them; include this header in one source file of a library only.
#pragma once

namespace win32 {

void KeepSoundLibraryModulesLoaded();
}  // namespace win32

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libasound_module_\n"  // ALSA's plug-ins: pulse, jack, oss, ...
           "leak:libpulse.so\n"        // the PulseAudio client
           "leak:libpulsecommon\n";    // and its common part
}
#endif
