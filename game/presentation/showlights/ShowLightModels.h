// Registers the show-light components' builtin models with the flat-model
// manager; false when any name or id was taken.
#pragma once

namespace tun {
class FlatModelManager;
}

bool TQRegisterShowLightModels(tun::FlatModelManager& models);
