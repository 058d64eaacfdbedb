// A recording double of what the tone records ask of the program: a database
// root held in memory, the tone manager's slot and balance, and the messages,
// achievements and unlocks the records send.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "audio/tone/ToneRecords.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONPathHelpers.h"

namespace tonefakes {

// Tests set the public fields and the overrides read them on each call, so a change between two
// calls on the records shows in the next one. The vectors only grow here; a test clears them
// itself to drop what its preparation recorded.
struct RecordingToneRecordServices : IToneRecordServices {
    JSONObjectPtr root;
    // Class 2 gives a player the BassTones list of the profile and class 1 the Tones list, so by
    // default player 1 is the bass player.
    int32_t guitarClass[2] = {1, 2};
    int32_t activeSlot = -1;
    float balance = 1.0f;
    bool saveXMLCopy = false;
    std::vector<std::pair<int32_t, int32_t>> reactivated;
    std::vector<std::string> messages;  // "filter/name/slot"
    std::vector<int32_t> achievements;
    std::vector<std::string> unlocks;

    JSONObjectPtr GetDatabaseRoot() override { return root; }
    JSONObjectPtr GetProfile(int32_t player) override {
        JSONArray* profiles = JSONGetArrayAtPath("Profiles", root.Get());
        const JSONValuePtr profile = profiles ? profiles->GetAt(uint32_t(player)) : nullptr;
        // A missing Profiles array, a missing entry and an entry that is no object all come out as
        // a null pointer, which stands for a player without a profile.
        return JSONObjectPtr(profile ? profile->AsObject() : nullptr);
    }
    int32_t GetPlayerGuitarClass(int32_t player) override { return guitarClass[player]; }
    int32_t GetActiveSlot(int32_t) override { return activeSlot; }
    float GetToneBalance(int32_t) override { return balance; }
    void ReactivateSlot(int32_t player, int32_t slot) override {
        reactivated.emplace_back(player, slot);
    }
    void SendDatabaseMessage(const char* filter, const char* name, JSONObjectPtr payload) override {
        int32_t slot = -1;
        payload->GetIntMember(JSONKey::Intern("Slot"), slot);
        messages.push_back(std::string(filter) + "/" + name + "/" + std::to_string(slot));
    }
    void SetAchievement(int32_t, int32_t achievement) override {
        achievements.push_back(achievement);
    }
    void Unlock(int32_t player, const char* key, const char* secondName) override {
        // An empty second name leaves a trailing colon, as in "0:NoiseGate:".
        unlocks.push_back(std::to_string(player) + ":" + key + ":" + secondName);
    }
    bool ShouldSaveXMLCopy() override { return saveXMLCopy; }
};

}  // namespace tonefakes
