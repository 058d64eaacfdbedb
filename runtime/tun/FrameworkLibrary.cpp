// The "tun" library's start-up and shutdown.
#include "runtime/tun/FrameworkLibrary.h"

#include "runtime/tun/Entities/BuiltinModel.h"

namespace tun {

namespace {

bool s_frameworkLibraryStarted = false;

}  // namespace

void InitFrameworkLibrary() {
    s_frameworkLibraryStarted = true;
}

void ShutdownFrameworkLibrary() {
    if (!s_frameworkLibraryStarted) return;
    s_frameworkLibraryStarted = false;
    ClearBuiltinModelPropertyMaps();
}

}  // namespace tun
