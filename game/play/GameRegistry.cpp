// A fixed table of game types: a few dozen exist, so a search is cheap and
// the table needs no memory of its own.
#include "game/play/GameRegistry.h"

#include <cstring>

#include "game/play/BenchmarkerGame.h"
#include "game/play/IntroGame.h"
#include "game/play/TunerGame.h"

namespace {

constexpr const char* kTypePrefix = "TQGame_";
constexpr size_t kTypePrefixLength = 7;
constexpr size_t kMaxGameTypes = 48;

struct GameType {
    const char* name = nullptr;  // without the prefix; the registrant's text
    TQGameFactory factory = nullptr;
};

GameType s_types[kMaxGameTypes];

const char* WithoutPrefix(const char* typeName) {
    return std::strncmp(typeName, kTypePrefix, kTypePrefixLength) == 0
               ? typeName + kTypePrefixLength
               : typeName;
}

GameType* Find(const char* typeName) {
    if (typeName == nullptr) return nullptr;
    const char* bare = WithoutPrefix(typeName);
    for (GameType& type : s_types) {
        if (type.name != nullptr && std::strcmp(type.name, bare) == 0) return &type;
    }
    return nullptr;
}

// The game types this library itself provides, listed on the first creation.
void RegisterOwnTypes() {
    static const bool registered = TQGame_Benchmarker::Register() &&
                                   TQGame_Tuner::Register() && TQGame_Intro::Register();
    (void)registered;
}

}  // namespace

bool TQRegisterGameType(const char* typeName, TQGameFactory factory) {
    if (typeName == nullptr || factory == nullptr || Find(typeName) != nullptr) return false;
    const char* bare = WithoutPrefix(typeName);
    if (bare[0] == '\0') return false;
    for (GameType& type : s_types) {
        if (type.name == nullptr) {
            type.name = bare;
            type.factory = factory;
            return true;
        }
    }
    return false;
}

bool TQUnregisterGameType(const char* typeName) {
    GameType* type = Find(typeName);
    if (type == nullptr) return false;
    *type = GameType{};
    return true;
}

TQGame* TQCreateGame(const char* typeName) {
    RegisterOwnTypes();
    const GameType* type = Find(typeName);
    return type != nullptr ? type->factory() : nullptr;
}
