// The thirteen flat models of the career's records: the events save, the
// event and the event song, and the ten play-next item models, each with
// its fixed model id and every property with its id, type and default.
// The content writer turns them into flat-model files; the session asks the
// flat-model manager for them by name when a profile loads.
#pragma once

#include <cstdint>
#include <vector>

struct TQCareerRecordProperty {
    const char* name;
    uint32_t id;
    const char* type;   // the flat-model type word: "Boolean", "UInt32", "AssocEntityRef", ...
    const char* value;  // the default's text
};

struct TQCareerRecordModel {
    const char* name;
    uint32_t id;
    std::vector<TQCareerRecordProperty> properties;
};

const std::vector<TQCareerRecordModel>& TQCareerRecordModels();
