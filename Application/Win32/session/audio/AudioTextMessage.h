// The audio text notification (message class 0x0100050B): what a voice-over
// says as it plays. The audio service sends one for each marker of a voice-
// over event (its label is the subtitle's text key) and one when the event
// ends (clear, and the voice-over complete), to the session's category.
#pragma once

#include "tov/Messages/IMessage.h"
#include "tov/Strings/utf8string.h"

class TQAudioTextMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(TQAudioTextMessage, 0x0100050B)
public:
    TQAudioTextMessage() = default;
    TQAudioTextMessage(const tov::utf8string& textKey, bool clear, bool voiceOverComplete)
        : textKey(textKey), clear(clear), voiceOverComplete(voiceOverComplete) {}

    tov::utf8string textKey;         // the subtitle's localisation key; empty: none
    bool clear = false;              // the subtitle goes
    bool voiceOverComplete = false;  // the voice-over ended
};
