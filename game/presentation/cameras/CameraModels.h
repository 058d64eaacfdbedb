// Registers the builtin models of the stage cameras and the background
// camera with the flat-model manager, in the game's order.
#pragma once

namespace tun {
class FlatModelManager;
}

// False when any model could not be registered (the others still are).
bool TQRegisterCameraModels(tun::FlatModelManager& models);
