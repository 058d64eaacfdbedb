// What a flat model asks of the manager that owns it: other models by name,
// and the name and id records of models, including ids that mixin elements
// only declared.
#pragma once

#include "runtime/tun/Ids.h"
#include "tov/Strings/utf8string.h"

namespace tun {

class FlatModel;

class IFlatModelLookup {
public:
    virtual ~IFlatModelLookup() = default;
    // The published model of that name, loading its file when needed; null
    // when it cannot be found or loaded. The manager keeps it alive.
    virtual FlatModel* FindOrLoadModel(const tov::utf8string& name) = 0;
    // The loaded model's id; else, with useDeclared, the id a mixin declared;
    // else 0.
    virtual FlatModelID GetModelIDForName(const tov::utf8string& name, bool useDeclared) = 0;
    // The loaded model's name; else, with useDeclared, the declared name;
    // else the empty text.
    virtual tov::utf8string GetModelNameForID(FlatModelID id, bool useDeclared) = 0;
};

}  // namespace tun
