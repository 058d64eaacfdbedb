// The session's side of the data modules' session port: the UI command
// table's dialog answers, autosave tests, sounds, tones, previews, guitar
// choice, the multiplayer switch, the statistics reset and the debug switch.
// The music service installs it for its life.
//
// Main thread only.
#pragma once

#include "data/modules/TQModulePorts.h"

ITQSessionPort& TQGetSessionModulePort();
// The rewards module's menus: the container entity's menu table and the
// music manager as the root entity, installed with the session port.
class ITQRewardsMenus;
ITQRewardsMenus& TQGetSessionRewardsMenus();
// The data modules' online port over the online service and the platform
// stand-in, installed with the session port.
ITQOnlineServicesPort& TQGetSessionOnlinePort();
// The game flag the multiplayer menus set and clear.
bool TQIsMultiplayerMode();
