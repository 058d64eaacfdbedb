// What the flat-model factory asks of the factory that loads a model's
// behaviour scripts: the behaviour type it serves, besides the load steps of
// every asset factory.
#pragma once

#include <cstdint>

#include "tov/Assets/Loading/BaseAssetFactory.h"

namespace tun {

class IScriptFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(IScriptFactory, 0xE0010024)
public:
    // The behaviour type whose scripts it loads (BehaviorType_Lua for Lua).
    virtual uint32_t GetScriptType() const = 0;
};

}  // namespace tun
