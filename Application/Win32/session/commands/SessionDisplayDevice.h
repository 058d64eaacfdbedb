// The display settings' device in the session: the Direct3D 9 renderer, its
// window and the platform service, and the renderer's record of
// "Fretvault.ini". The music service installs it for its life.
//
// Main thread only.
#pragma once

#include "data/modules/TQDisplaySettings.h"

ITQDisplayDevice& TQGetSessionDisplayDevice();
