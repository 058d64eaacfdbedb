// Charts, commands and song attributes for the riff games' tests: phrases
// with their maximum levels, one iteration each of ten seconds, a given
// number of notes per iteration at every level, and named song sections.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "game/play/SongData.h"

namespace riffcharts {

struct SongSection {
    const char* name;
    int32_t number;
    float start;
    float end;
};

// Iteration i plays phrase i ("phrase<i>") from 10 i to 10 (i + 1); every
// level holds `notesPerIteration` notes in each iteration.
inline TQSongDataPtr Chart(const std::vector<int32_t>& maxLevels, int32_t notesPerIteration = 4,
                           const std::vector<SongSection>& sections = {}) {
    TQSongDataPtr chart(new TQSongData());
    const size_t count = maxLevels.size();
    chart->songLength = 10.0f * float(count);
    int32_t top = 0;
    for (size_t i = 0; i < count; ++i) {
        TQChartPhrase& phrase = chart->phrases.emplace_back();
        phrase.maxDifficulty = maxLevels[i];
        phrase.iterationCount = 1;
        std::snprintf(phrase.name, sizeof(phrase.name), "phrase%d", int(i));
        TQChartPhraseIteration iteration;
        iteration.phrase = int32_t(i);
        iteration.startTime = 10.0f * float(i);
        iteration.endTime = 10.0f * float(i + 1);
        chart->phraseIterations.push_back(iteration);
        top = std::max(top, maxLevels[i]);
    }
    for (int32_t level = 0; level <= top; ++level) {
        TQChartLevel& record = chart->levels.emplace_back();
        for (size_t i = 0; i < count; ++i) {
            record.notesPerIteration.push_back(notesPerIteration);
            record.countedNotesPerIteration.push_back(notesPerIteration);
        }
    }
    for (const SongSection& section : sections) {
        TQChartSection& record = chart->sections.emplace_back();
        std::snprintf(record.name, sizeof(record.name), "%s", section.name);
        record.number = section.number;
        record.startTime = section.start;
        record.endTime = section.end;
    }
    return chart;
}

inline JSONObjectPtr Json(const std::string& text) {
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return JSONObjectPtr(value != nullptr ? value->AsObject() : nullptr);
}

inline JSONObjectPtr Command(int32_t start, int32_t end) {
    return Json("{\"StartPhraseIterationIndex\": " + std::to_string(start) +
                ", \"EndPhraseIterationIndex\": " + std::to_string(end) +
                ", \"SongAssetId\": \"song\"}");
}

// "PhraseIterations" of `count` elements matching Chart's times.
inline JSONObjectPtr Attributes(int32_t count) {
    std::string text = "{\"PhraseIterations\": [";
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += "{\"StartTime\": " + std::to_string(10 * i) +
                ", \"EndTime\": " + std::to_string(10 * (i + 1)) + "}";
    }
    return Json(text + "]}");
}

}  // namespace riffcharts
