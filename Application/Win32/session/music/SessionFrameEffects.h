// The session's hooks of the render frame's glow, fades and lyrics: the
// unplugged switch (the game entity's Boolean 0x6C5D34EC, or the setting
// "TQ.Profile.ForceUnplugged"), the venue's clip-fade settings floats and
// the Direct3D 9 device's colour write mask.
#pragma once

class TQRenderFrame;
namespace tov {
class ServiceManager;
}

void TQInstallFrameEffectHooks(TQRenderFrame& frame, tov::ServiceManager* services);
