// Modules a library loads at run time kept to the process's end.
//
// A driver or plug-in that is unloaded before the process ends takes its
// globals and its frames' names with it, and the leak checker at exit then
// reports what those globals held. The GL driver's and the sound libraries'
// keeping share this one walk of the loaded modules.
#pragma once

namespace win32 {

// Marks every loaded module whose file name holds one of the parts never to
// be unloaded. Any thread; modules not loaded yet are not touched.
void KeepModulesLoaded(const char* const* nameParts, int count);

}  // namespace win32
