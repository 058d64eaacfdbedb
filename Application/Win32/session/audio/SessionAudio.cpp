// The session's audio helpers.
#include "Application/Win32/session/audio/SessionAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/Query.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/objects/AudioNode.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"

namespace {

// The slot the game's event effects take.
constexpr uint32_t kEventEffectSlot = 2;

// True when the engine took the change for at least one object.
bool SetEventEffect(const char* eventName, AuUniqueID effect) {
    // A null name or an engine that is not running ends here, before any query is made. Callers
    // get the same false as for an event that plays no sound.
    if (eventName == nullptr || !AU::SoundEngine::IsInitialized()) return false;
    uint32_t count = 0;
    // The first query offers no room, so it serves only to learn the number of objects.
    // AU_PartialSuccess with a count above 0 is the one answer that goes on; plain success or any
    // error means there is nothing to change.
    if (AU::SoundEngine::Query::QueryAudioObjectIDs(eventName, count, nullptr) !=
            AU_PartialSuccess ||
        count == 0) {
        return false;
    }
    // Sized from the first query; the second one fills it and may write `count` again.
    std::vector<AuObjectInfo> objects(count);
    if (AU::SoundEngine::Query::QueryAudioObjectIDs(eventName, count, objects.data()) != AU_Success)
        return false;
    bool changed = false;
    // The loop stops at the smaller of the reported count and the vector's size, so a count that
    // grew between the two queries cannot index past the end. `|=` does not short-circuit: after
    // one object has taken the effect the rest are still set, and one success is enough for true.
    for (uint32_t i = 0; i < count && i < objects.size(); ++i)
        changed |=
            AU::SoundEngine::SetEffect(objects[i].objectID, kEventEffectSlot, effect) == AU_Success;
    return changed;
}

// Reads one number out of one element of the list. A bad index, an element that is no object, a
// missing member, a member that is no number and a value that is not finite all give false, and
// `out` is then left as it was.
bool ReadTime(const JSONArray& iterations, int32_t index, const char* member, float& out) {
    if (index < 0 || size_t(index) >= iterations.GetCount()) return false;
    // Held in a named local because `object` is a raw pointer taken from it; `value` below does
    // the same for `number`.
    const JSONValuePtr item = iterations.GetAt(size_t(index));
    const JSONObject* object = item != nullptr ? item->AsObject() : nullptr;
    const JSONValuePtr value =
        object != nullptr ? object->GetMember(JSONKey::Intern(member)) : nullptr;
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr || !std::isfinite(number->GetValue())) return false;
    out = float(number->GetValue());
    return true;
}

}  // namespace

// Turns a folder under "Data" and a file name into a path relative to the mounts and has
// ResolveContentPath look for it. For example "Data\Audio" with "a.bnk" becomes "Audio\a.bnk",
// while plain "Data" leaves just "a.bnk". The comparison with "Data" is case-sensitive.
bool TQResolveMediaPath(const char* folder, const char* fileName, char* out, size_t capacity) {
    constexpr size_t kDataLength = 4;
    if (folder == nullptr || fileName == nullptr || out == nullptr || capacity == 0 ||
        std::strncmp(folder, "Data", kDataLength) != 0) {
        return false;
    }
    // The separator after "Data" goes; the rest is the path in the mounts.
    tov::utf8string relative(folder[kDataLength] != '\0' ? folder + kDataLength + 1 : "");
    // A separator is added only between two real parts: an empty folder must not give a path that
    // starts with one, and a folder that already ends in either slash keeps it.
    if (!relative.empty() && relative.c_str()[relative.size() - 1] != '\\' &&
        relative.c_str()[relative.size() - 1] != '/') {
        relative += "\\";
    }
    relative += fileName;
    tov::utf8string found;
    // The extra 1 is for the terminating zero. A path that does not fit is a failure, so the
    // snprintf below never hands out a shortened path.
    if (!ResolveContentPath(relative.c_str(), found) || found.size() + 1 > capacity) return false;
    std::snprintf(out, capacity, "%s", found.c_str());
    return true;
}

// The value is limited before it goes to the music service: 150 is sent as 100, 42.5 unchanged and
// -5 as 0.
void TQSetMasterVolume(float percent) {
    // NaN fails the test and goes to 0 with everything not above it.
    const float clamped = percent > 0.0f ? std::min(percent, 100.0f) : 0.0f;
    TQMusicService::SetRTPCValue("Master_Volume", clamped);
}

// Effect id 0 stands for no effect in the slot, so clearing takes the same route as setting.
bool TQClearEventEffects(const char* eventName) {
    return SetEventEffect(eventName, 0);
}

// The effect name is checked here because it is turned into an id before SetEventEffect runs; the
// event name is checked there.
bool TQSetEventEffect(const char* effectName, const char* eventName) {
    if (effectName == nullptr) return false;
    return SetEventEffect(eventName, AU::SoundEngine::GetIDFromString(effectName));
}

// Walks Entries, then the arrangement's entry, then Attributes, then PhraseIterations, and stops
// with false at the first step that is missing or of the wrong kind. The two indices are looked up
// independently: start 2 and end 5 give the StartTime of element 2 and the EndTime of element 5,
// and their order is not checked.
bool TQGetPhraseTimes(const JSONObject& songs, const tov::utf8string& arrangementId,
                      int32_t startPhrase, int32_t endPhrase, float& startTime, float& endTime) {
    JSONPtr<JSONObject> entries;
    JSONPtr<JSONObject> entry;
    JSONPtr<JSONObject> attributes;
    if (!songs.GetObjectMember(JSONKey::Intern("Entries"), entries) || entries == nullptr ||
        !entries->GetObjectMember(JSONKey::Intern(arrangementId.c_str()), entry) ||
        entry == nullptr || !entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes) ||
        attributes == nullptr) {
        return false;
    }
    const JSONValuePtr list = attributes->GetMember(JSONKey::Intern("PhraseIterations"));
    const JSONArray* iterations = list != nullptr ? list->AsArray() : nullptr;
    float start = 0.0f;
    float end = 0.0f;
    // Both times go to locals first, so a failure on the second one leaves the caller's startTime
    // and endTime untouched.
    if (iterations == nullptr || !ReadTime(*iterations, startPhrase, "StartTime", start) ||
        !ReadTime(*iterations, endPhrase, "EndTime", end)) {
        return false;
    }
    startTime = start;
    endTime = end;
    return true;
}

AudioService* TQSessionPreviewServices::GetAudioService() {
    return TQMusicService::GetAudioService();
}

bool TQSessionPreviewServices::GetPhraseTimes(const tov::utf8string& arrangementId,
                                              int32_t startPhrase, int32_t endPhrase,
                                              float& startTime, float& endTime) {
    DatabaseService* database = TQSessionDatabase();
    // `songs` keeps hold of the manifest while TQGetPhraseTimes reads it by reference. Without a
    // database it is null and the answer is false.
    const JSONObjectPtr songs = database != nullptr ? database->GetSongs() : JSONObjectPtr();
    return songs != nullptr &&
           TQGetPhraseTimes(*songs, arrangementId, startPhrase, endPhrase, startTime, endTime);
}
