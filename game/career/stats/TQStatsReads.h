// The reads the statistics share: the class's statistics object and the
// configuration, numbers at dotted paths (saturated where they enter), flags,
// texts and the content tables' entries (an array, or an object's members).
#pragma once

#include <cstdint>
#include <vector>

#include "data/database/DatabaseService.h"
#include "game/career/TQCareerWorld.h"
#include "tov/Strings/utf8string.h"

namespace tov {
struct ID128;
}

namespace TQStatsReads {

JSONObjectPtr Stats(ITQCareerWorld& world, int32_t player, int32_t guitarClass);
JSONObjectPtr Config(ITQCareerWorld& world);
// The number at a dotted path; false when missing or not a number.
bool NumberAt(const JSONObject* object, const char* path, double& out);
uint32_t UInt32At(const JSONObject* object, const char* path);
int32_t Int32At(const JSONObject* object, const char* path, int32_t missing = 0);
void SetNumber(JSONObject& object, const char* path, double value);
void SetText(JSONObject& object, const char* path, const char* text);
// A boolean member; false when missing or of another type.
bool Flag(const JSONObject* object, const char* name);
// A string member; empty when missing or of another type.
tov::utf8string Text(const JSONObject* object, const char* name);
bool Named(const tov::utf8string& text, const char* name);
// The objects of a table's "Entries" at that path of the static root.
std::vector<JSONObjectPtr> Entries(ITQCareerWorld& world, const char* table);
tov::utf8string SongText(const tov::ID128& song);
// Unlocks with an empty instance; nothing without a database.
void Unlock(ITQCareerWorld& world, int32_t player, const char* key, const char* instance = "");
bool IsLocked(ITQCareerWorld& world, int32_t player, const char* key, const char* instance = "");

}  // namespace TQStatsReads
