// Small helpers of the session that other code reaches without the session
// object: texts, numbers, block lists, the database's commands and the
// platform's achievements.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

class DatabaseService;

// The localised text of the key with up to two arguments, through the
// session's localisation; "$" without a session.
tov::utf8string TQLocalize(const char* key);
tov::utf8string TQLocalize(const char* key, const char* argument);
tov::utf8string TQLocalize(const char* key, const char* first, const char* second);

// The number with a "," between groups of three digits: 1,234,567.
tov::utf8string TQFormatThousands(int32_t n);

// The block files (".xblock") below "Data\<folder>": their names without the
// extension, joined by "|". A folder that climbs out of the data folder
// ("..") or starts at a root lists nothing.
tov::utf8string TQListBlocks(const char* folder);

// The session's content database; null before the session or the database
// service exists.
DatabaseService* TQSessionDatabase();

// A named command on the UI bridge's command channel "Command".
void TQRunDatabaseCommand(DatabaseService& database, const char* command);

// The platform's online object, as far as the game asks it; none in this build.
class ITQPlatformOnline {
public:
    virtual ~ITQPlatformOnline() = default;
    virtual bool ObtainAchievement(uint32_t player, int32_t achievement) = 0;
};
// False without a platform online object.
bool TQObtainAchievement(uint32_t player, int32_t achievement);
