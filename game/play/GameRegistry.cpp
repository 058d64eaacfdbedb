/*
 * Turns a type name into a new game object. A constant table pairs the built-in names with one
 * factory function per game class, and a fixed array of 32 slots holds the names added at run
 * time. Creation asks the table first and the array second, and registration refuses a name found
 * in either, so a name leads to one factory at most. The array is shared, unlocked state, so
 * registering, unregistering and creating must not overlap across threads.
 */
#include "game/play/GameRegistry.h"

#include <cstring>

#include "game/play/BenchmarkerGame.h"
#include "game/play/ChordTeacherGame.h"
#include "game/play/FirstExperienceGame.h"
#include "game/play/IntroGame.h"
#include "game/play/PlaySongTunerGame.h"
#include "game/play/ReplayGame.h"
#include "game/play/RiffAcceleratorGame.h"
#include "game/play/RiffFreeSpeedGame.h"
#include "game/play/RiffLevellerGame.h"
#include "game/play/SongFlowGame.h"
#include "game/play/SplitGame.h"
#include "game/play/TechniquesGame.h"
#include "game/play/TunerGame.h"

namespace {

struct BuiltInType {
    const char* longName;
    const char* shortName;  // null: the long form only
    // Called afresh for each creation, so two games of one type share no object through the
    // registry.
    TQGameFactory factory;
};

// Each instantiation is a plain function whose address fits TQGameFactory, which lets the table be
// constexpr.
template <typename Game>
TQGame* Make() {
    return new Game();
}

// In the order the names are tested. Rows of games this library does not
// hold yet are absent; the minigames come with their own libraries.
constexpr BuiltInType kBuiltInTypes[] = {
    {"TQGame_PlaySong_Tuner", "PlaySong_Tuner", &Make<TQGame_PlaySong_Tuner>},
    {"TQGame_PlaySong_Techniques", "PlaySong_Techniques", &Make<TQGame_PlaySong_Techniques>},
    {"TQGame_PlaySong_ChordTeacher", "PlaySong_ChordTeacher", &Make<TQGame_PlaySong_ChordTeacher>},
    {"TQGame_PlaySong_Flow", "PlaySong_Flow", &Make<TQGame_PlaySong_Flow>},
    {"TQGame_PlaySong_Replay", "PlaySong_Replay", &Make<TQGame_PlaySong_Replay>},
    {"TQGame_Intro", "Intro", &Make<TQGame_Intro>},
    {"TQGame_Tuner", "Tuner", &Make<TQGame_Tuner>},
    {"TQGame_Split", nullptr, &Make<TQGame_Split>},
    {"TQGame_PlaySong_FirstExperience", "PlaySong_FirstExperience",
     &Make<TQGame_PlaySong_FirstExperience>},
    {"TQGame_PlaySong_Riff_Leveller", "PlaySong_Riff_Leveller",
     &Make<TQGame_PlaySong_Riff_Leveller>},
    {"TQGame_PlaySong_Riff_FreeSpeed", "PlaySong_Riff_FreeSpeed",
     &Make<TQGame_PlaySong_Riff_FreeSpeed>},
    {"TQGame_PlaySong_Riff_Accelerator", "PlaySong_Riff_Accelerator",
     &Make<TQGame_PlaySong_Riff_Accelerator>},
    {"TQGame_Benchmarker", "Benchmarker", &Make<TQGame_Benchmarker>},
};

// Added types: a few exist, so a search is cheap and the table needs no
// memory of its own.
constexpr size_t kMaxAddedTypes = 32;

struct AddedType {
    const char* name = nullptr;
    TQGameFactory factory = nullptr;
};

// A null name marks a free slot. Removal can leave holes between used slots, so searches must test
// every slot rather than stop at the first free one.
AddedType s_added[kMaxAddedTypes];

TQGameFactory FindBuiltIn(const char* typeName) {
    for (const BuiltInType& type : kBuiltInTypes) {
        if (std::strcmp(type.longName, typeName) == 0) return type.factory;
        // A row without a short form must be skipped here, because strcmp may not be given null.
        // "Split" therefore matches nothing in the table, while "TQGame_Split" does.
        if (type.shortName != nullptr && std::strcmp(type.shortName, typeName) == 0)
            return type.factory;
    }
    return nullptr;
}

AddedType* FindAdded(const char* typeName) {
    for (AddedType& type : s_added) {
        if (type.name != nullptr && std::strcmp(type.name, typeName) == 0) return &type;
    }
    return nullptr;
}

}  // namespace

bool TQRegisterGameType(const char* typeName, TQGameFactory factory) {
    if (typeName == nullptr || typeName[0] == '\0' || factory == nullptr) return false;
    // Checked before any slot is taken, so a refused name leaves the array unchanged and an added
    // type cannot replace a built-in one.
    if (FindBuiltIn(typeName) != nullptr || FindAdded(typeName) != nullptr) return false;
    for (AddedType& type : s_added) {
        if (type.name == nullptr) {
            // Only the pointer is stored; later searches read the caller's characters through it.
            type.name = typeName;
            type.factory = factory;
            return true;
        }
    }
    return false;
}

bool TQUnregisterGameType(const char* typeName) {
    if (typeName == nullptr) return false;
    AddedType* type = FindAdded(typeName);
    // Built-in names end here too, since only the added slots are searched. Clearing the slot
    // makes it available to the next registration.
    if (type == nullptr) return false;
    *type = AddedType{};
    return true;
}

TQGame* TQCreateGame(const char* typeName) {
    if (typeName == nullptr) return nullptr;
    if (TQGameFactory factory = FindBuiltIn(typeName)) return factory();
    const AddedType* type = FindAdded(typeName);
    return type != nullptr ? type->factory() : nullptr;
}
