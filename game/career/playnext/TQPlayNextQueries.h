// Queries over the saved form of the play-next list: the profile's JSON
// array "PlayNextSaveData" (item properties under their names) and its
// "EventsSave". They read JSON only, never entities; binding values stand
// for their targets. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSON.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

// What the option build works from.
struct TQPlayNextContext {
    JSONObjectPtr masterEventRecord;  // the events-save record of the master event, or none
    uint32_t masterEventId = 0;
    JSONArrayPtr saveData;            // "PlayNextSaveData"
    tov::utf8string guitarClassName;
    JSONObjectPtr masterEventEntry;  // written by FindMasterEventEntry
    JSONObjectPtr profile;           // player 0's profile object
    JSONObjectPtr root;              // the content database's root (the catalogs)
    int32_t player = 0;
    int32_t guitarClass = 1;         // 1 Standard, 2 Bass
    std::vector<tov::ID128> masterEventSongs;  // the master event's songs, zero ids left out
};

struct TQPlayNextCandidate {
    float priority = 0.0f;
    int32_t playNextId = 0;
    JSONKeyPtr typeKey;
    JSONKeyPtr subtypeKey;
    bool unique = false;
    bool compareSubtype = false;
    JSONObjectPtr item;  // the stored item
    JSONObjectPtr copy;  // the option made of it, once chosen
};

namespace TQPlayNext {

// A "Cleaned" that is missing or not a boolean counts as not cleaned.
bool IsNotCleaned(const JSONObject* entry);
bool HasType(const char* type, const JSONObject* entry);
bool HasTypeAndSubType(const char* type, const char* subtype, const JSONObject* entry);
JSONObjectPtr FindEventsSaveEvent(const JSONObject* profile, uint32_t eventId);
JSONObjectPtr FindUnqualifiedEventSongEntry(const char* songText, const TQPlayNextContext& context);
JSONObjectPtr FindUntriedEventSongEntry(const char* songText, const TQPlayNextContext& context);
void FindMasterEventEntry(TQPlayNextContext& context);
// Every order is possible; the draws are tov::Rand()'s as seeded elsewhere.
void ShuffleKinds(std::vector<int32_t>& kinds);
bool ContainsCandidateKind(const std::vector<TQPlayNextCandidate>& chosen,
                           const TQPlayNextCandidate& candidate);
bool CandidateLess(const TQPlayNextCandidate& a, const TQPlayNextCandidate& b);

}  // namespace TQPlayNext
