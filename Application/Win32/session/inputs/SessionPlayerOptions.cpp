// The players' guitar class through the content database of the session.
#include "Application/Win32/session/inputs/SessionPlayerOptions.h"

#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseEnvironment.h"
#include "data/database/DatabaseService.h"

int32_t TQGetPlayerGuitarClass(int32_t player) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? database->GetEnvironment().GetPlayerGuitarClass(player) : 1;
}
