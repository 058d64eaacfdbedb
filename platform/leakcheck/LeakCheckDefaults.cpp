// The leak checker's defaults for every program of the sanitizer build: one
// definition, linked into each executable by the build (a second definition
// anywhere would be a duplicate symbol, so no program keeps a list of its own).
//
// Suppressions: only allocations made inside libraries that keep records for
// the process's life by design are let go. A suppression matches any frame of
// the allocation's stack, so each names a library's own module or function,
// never a caller of ours.
//   - SDL2's window brings up D-Bus, which keeps one buffer to the end.
//   - ALSA loads its plug-ins (PulseAudio's among them) when PortAudio probes
//     the devices; they and the PulseAudio client keep their records (see
//     platform/system/SoundLibraryLeaks.h for why they stay loaded).
//   - Mesa's EGL keeps a window surface's record until its display ends,
//     which never happens while SDL's video is up; its DRI driver and LLVM
//     (llvmpipe) keep their compiled programs likewise.
//   - The dynamic linker's scope table of a library opened late (the GL
//     driver) while the checker could not walk dynamic TLS (see below).
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libasound_module_\n"
           "leak:libpulse.so\n"
           "leak:libpulsecommon\n"
           "leak:libEGL_mesa.so\n"
           "leak:_dri.so\n"
           "leak:libLLVM\n"
           "leak:add_to_global_resize\n";
}

// Options: this compiler's sanitizer runtime records each block that
// __tls_get_addr hands out, to walk it as a thread's dynamic TLS at exit. The
// GL driver's TLS accessors leave records that are offsets, not addresses
// ("DTLS 16 at 0x0eea-0x1800001fec" on the main thread), and the walk faults
// inside the checker's tracer: the run ends in "LeakSanitizer has encountered
// a fatal error" whatever it leaked, at random with the load of the machine.
// Not recording those blocks keeps the walk of every thread's stack, static
// TLS and registers, and reports what only a dynamic TLS block held, never
// hides it.
extern "C" __attribute__((used)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
