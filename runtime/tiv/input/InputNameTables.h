// The seven tables that turn names of the action-map file into numbers:
// action flags, modifiers, D-pad types, stick types, event flags, action
// classes and input semantics. Each maps an upper-case name to a 32-bit
// number in name order, which decides the order in which a writer tries the
// names. A set of tables lives only while a file is read or written.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tov/Memory/Memory.h"

class InputNameTables {
public:
    using Table = std::map<std::string, uint32_t, std::less<>,
                           tov::StdAllocator<std::pair<const std::string, uint32_t>>>;

    // Filled with every name.
    InputNameTables();

    Table flags;       // "Flags" of every action
    Table modifiers;   // "Modifiers": keyboard (KMOD_) and mouse (MMOD_) names
    Table dpadTypes;   // "DPadType"
    Table stickTypes;  // "StickType"
    Table eventFlags;  // "EventFlags"
    Table actionClasses;  // "ActionClsID"
    Table semantics;   // "Semantic": 195 names

    // The first name (in name order) whose value is `value`, or null.
    static const char* NameOf(const Table& table, uint32_t value);
};
