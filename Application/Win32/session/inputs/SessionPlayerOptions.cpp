// The players' options through the content database of the session.
#include "Application/Win32/session/inputs/SessionPlayerOptions.h"

#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/database/DatabaseEnvironment.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"

namespace {

JSONObjectPtr PlayerOptions(int32_t player) {
    DatabaseService* database = TQSessionDatabase();
    const JSONObjectPtr profile = database != nullptr ? database->GetProfile(player) : nullptr;
    JSONObjectPtr options;
    if (profile != nullptr) profile->GetObjectMember(JSONKey::Intern("Options"), options);
    return options;
}

}  // namespace

bool TQReadPlayerOptionFloat(int32_t player, const char* name, float& value) {
    const JSONObjectPtr options = PlayerOptions(player);
    const JSONValuePtr member = options ? options->GetMember(JSONKey::Intern(name)) : nullptr;
    const JSONNumber* number = member ? member->AsNumber() : nullptr;
    if (number == nullptr) return false;
    value = static_cast<float>(number->GetValue());
    return true;
}

bool TQReadPlayerOptionBool(int32_t player, const char* name, bool& value) {
    const JSONObjectPtr options = PlayerOptions(player);
    return options && options->GetBoolMember(JSONKey::Intern(name), value);
}

bool TQWritePlayerOptionNumber(int32_t player, const char* name, double value) {
    const JSONObjectPtr options = PlayerOptions(player);
    if (options == nullptr) return false;
    options->SetNumberMember(JSONKey::Intern(name), value);
    return true;
}

int32_t TQGetPlayerGuitarClass(int32_t player) {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? database->GetEnvironment().GetPlayerGuitarClass(player) : 1;
}
