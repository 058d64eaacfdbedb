// Ports that record what the judging and bookkeeping objects tell the game
// entity and the highway.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/play/PlayPorts.h"

// Keeps what is sent to it in memory, so that a test can compare it after the calls. Events and
// string effect calls go into lists in the order of arrival, while properties go into maps that
// hold just the last value per id. Double properties are the only ones that can be read back or
// reset through the port.
struct RecordingEntityPort : ITQGameEntityPort {
    struct Event {
        std::string name;
        TQEventArgs arguments;
        bool gameOwner = false;
    };
    // Null arguments are stored as default ones, so the log does not tell the two apart.
    void SendEvent(const char* name, const TQEventArgs* arguments) override {
        events.push_back({name, arguments != nullptr ? *arguments : TQEventArgs(), false});
    }
    void SendGameEvent(const char* name, const TQEventArgs& arguments) override {
        events.push_back({name, arguments, true});
    }
    void SetFloatProperty(uint32_t id, float value) override { floats[id] = value; }
    void SetDoubleProperty(uint32_t id, double value) override { doubles[id] = value; }
    void SetIntProperty(uint32_t id, int32_t value) override { ints[id] = value; }
    void SetStringProperty(uint32_t id, const char* value) override { strings[id] = value; }
    // Looks the id up without inserting it, so reading leaves the map unchanged. An id that was
    // never set or was reset gives 0.
    double ReadDoubleProperty(uint32_t id) override {
        auto found = doubles.find(id);
        return found != doubles.end() ? found->second : 0.0;
    }
    void ResetProperty(uint32_t id) override { doubles.erase(id); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Event& event : events) names.push_back(event.name);
        return names;
    }

    std::vector<Event> events;
    std::map<uint32_t, float> floats;
    std::map<uint32_t, double> doubles;
    std::map<uint32_t, int32_t> ints;
    std::map<uint32_t, std::string> strings;
};

struct RecordingStringEffects : ITQStringEffectsPort {
    void StartSustainEffect(int32_t string, float intensity) override {
        calls.push_back("sustain " + std::to_string(string));
        lastIntensity = intensity;
    }
    void ResetSustainEffect(int32_t string) override {
        calls.push_back("reset " + std::to_string(string));
    }
    void ShowBend(int32_t string, int32_t fret, float value, int32_t mode, float time) override {
        calls.push_back("bend mode " + std::to_string(mode));
        // Only mode 1 sets the target; other modes leave the last one, or the initial -1, in
        // place.
        if (mode == 1) bendTarget = value;
    }
    std::vector<std::string> calls;
    float lastIntensity = 0.0f;
    float bendTarget = -1.0f;
};
