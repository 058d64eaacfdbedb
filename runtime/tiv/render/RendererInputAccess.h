// What the input system's configuration dialog needs of the program's
// Direct3D 9 renderer (KyInputRendererAccess): whether it presents full
// screen, with its back buffer's size, and a re-creation of its device at
// another size, so that ConfigureDevices can show its dialog over a small
// windowed device and bring the full-screen one back after. The render
// service installs it when it makes its renderer and removes it before the
// renderer goes.
//
// Main thread (the device thread), like the dialog that uses it.
#pragma once

class KyDX9Renderer;

namespace renderer_input_access {
// Serves the renderer from now on (the input system's access is set);
// null leaves the input system without one.
void Install(KyDX9Renderer* renderer);
// Takes the access away when it serves this renderer.
void Remove(const KyDX9Renderer* renderer);
}  // namespace renderer_input_access
