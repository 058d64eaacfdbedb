// The leak checker's suppressions for the sound libraries' own allocations,
// for every program that starts PortAudio (the output sink and the capture
// devices include this header, so a program gets them with either).
//
// On a desktop, ALSA's configuration loads PulseAudio's ALSA plug-in (and
// the other plug-ins of its conf.d) into the process when PortAudio probes
// the devices; the plug-ins and the PulseAudio client library keep records
// that they free only when the process ends, which the leak checker reports
// as leaks of every program and test that probes, though none of them is
// ours. Only allocations made inside those libraries are let go: a leak of
// our own that merely passes through ALSA or PortAudio is still reported.
//
// Weak, so that a program with suppressions of its own (the GL drivers')
// keeps them; include this header in one source file of a library only.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libasound_module_\n"  // ALSA's plug-ins: pulse, jack, oss, ...
           "leak:libpulse.so\n"        // the PulseAudio client
           "leak:libpulsecommon\n";    // and its common part
}
#endif
