// The session's thin helpers over the audio service and the sound engine:
// the master volume, effects on the sounds of an event, and what the song
// preview needs of the session (the service, the phrase times of an
// arrangement from the songs manifest).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Application/Win32/session/songs/SongPreview.h"
#include "tov/Strings/utf8string.h"

class JSONObject;

// The session's sound-media path hook: a folder under "Data" joined with the
// file name, looked for through the content mounts.
bool TQResolveMediaPath(const char* folder, const char* fileName, char* out, size_t capacity);

// "Master_Volume" in percent: 0..100; anything not above 0 (NaN too) is 0.
void TQSetMasterVolume(float percent);
// Effect slot 2 of every sound the event plays, and their descendants:
// cleared, or given the effect of that name. False when the engine is not
// running, the event plays no sound, or no sound took the change.
bool TQClearEventEffects(const char* eventName);
bool TQSetEventEffect(const char* effectName, const char* eventName);

// The "StartTime" of one iteration and the "EndTime" of another of the
// entry's "Attributes.PhraseIterations" in the songs manifest; false when
// the entry, the list or either iteration is missing.
bool TQGetPhraseTimes(const JSONObject& songs, const tov::utf8string& arrangementId,
                      int32_t startPhrase, int32_t endPhrase, float& startTime, float& endTime);

class TQSessionPreviewServices final : public ITQPreviewServices {
public:
    AudioService* GetAudioService() override;
    bool GetPhraseTimes(const tov::utf8string& arrangementId, int32_t startPhrase,
                        int32_t endPhrase, float& startTime, float& endTime) override;
};
