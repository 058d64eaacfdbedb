// Voice commands of the lower engine.
#include "audio/engine/core/VoiceCommands.h"

#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/SoundEngine.h"

namespace {

// Playback commands are queued with a stamp and run once per buffer, so that plays sharing a stamp
// begin together. Posting only adds to a list, or cancels a play that has no voice yet.
// RunCommands then makes or chains voices, starts them group by group and executes what is due;
// RemoveStoppedVoices, called after mixing, retires voices that stopped or moved on to a chained
// instance. Voices are found by their instance, so that key must follow a voice along its chain.
// Ends go to one observer and then to the stage, except in Term.
AuVoiceCommandObserver g_voiceCommandObserver = nullptr;
AuVoiceEndObserver g_voiceEndObserver = nullptr;

void ObserveVoiceCommand(CAuPlaybackInstance* instance, AuVoiceCommand command, uint32_t group) {
    if (g_voiceCommandObserver != nullptr) g_voiceCommandObserver(instance, command, group);
}

}  // namespace

void AuSetVoiceCommandObserver(AuVoiceCommandObserver observer) {
    g_voiceCommandObserver = observer;
}

void AuSetVoiceEndObserver(AuVoiceEndObserver observer) {
    g_voiceEndObserver = observer;
}

// Callers here first drop the instance's queued commands and its voice entry or key, so a reply
// from the stage meets no stale entries.
void CAuVoiceCommands::VoiceEnded(CAuPlaybackInstance* instance, bool failed) {
    if (g_voiceEndObserver != nullptr) g_voiceEndObserver(instance, failed);
    m_stage->VoiceEnded(instance, failed);
}

CAuVoiceCommands::~CAuVoiceCommands() {
    Term();
}

AURESULT CAuVoiceCommands::Init(IAuVoiceStage* stage) {
    m_stage = stage;
    m_commands.SetPool(g_DefaultPoolId);
    m_voices.SetPool(g_DefaultPoolId);
    if (!m_commands.Reserve(kReserved) || !m_voices.Reserve(64)) return AU_InsufficientMemory;
    return AU_Success;
}

void CAuVoiceCommands::Term() {
    // The stage is touched only when a voice exists, so destroying a list that had no Init is
    // harmless.
    for (Voice& voice : m_voices) m_stage->DestroyVoice(voice.voice);
    m_voices.Term();
    m_commands.Term();
}

AURESULT CAuVoiceCommands::AddVoiceCommand(AuVoiceCommand command, CAuPlaybackInstance* instance) {
    Command* entry = m_commands.AddLast(64);
    if (entry == nullptr) return AU_Fail;
    *entry = Command{instance, command, g_commandSequence, false};
    return AU_Success;
}

AURESULT CAuVoiceCommands::StopVoice(CAuPlaybackInstance* instance) {
    // With a voice, or with no play queued, the stop is posted; RunCommands later discards it if
    // it still finds no voice.
    if (FindVoice(instance) == nullptr) {
        for (const Command& command : m_commands) {
            if (command.instance != instance || !IsPlay(command.command)) continue;
            // This changes the array being walked, so the function must return without taking
            // another loop step.
            RemoveVoiceCommands(instance);
            VoiceEnded(instance, false);
            return AU_Success;
        }
    }
    return AddVoiceCommand(AuVoiceCommand_Stop, instance);
}

void CAuVoiceCommands::QueueVoiceCommand(CAuPlaybackInstance* instance, AuVoiceCommand command) {
    if (command == AuVoiceCommand_Stop) {
        (void)StopVoice(instance);
    } else {
        (void)AddVoiceCommand(command, instance);
    }
}

void CAuVoiceCommands::AdvanceFrameStamp() {
    // Closes the current group: commands posted at 7 run as one, the next ones at 8 as another.
    // Stamps are only compared for equality, so wrapping does not upset the order.
    ++g_commandSequence;
}

void CAuVoiceCommands::RemoveVoiceCommands(CAuPlaybackInstance* instance) {
    // Walking backwards keeps the unvisited indices valid after a removal, and an empty list ends
    // at once.
    for (uint32_t i = m_commands.Length(); i-- > 0;) {
        if (m_commands[i].instance == instance) m_commands.RemoveAt(i);
    }
}

CAuVoiceCommands::Voice* CAuVoiceCommands::FindVoice(CAuPlaybackInstance* instance) {
    for (Voice& voice : m_voices) {
        if (voice.instance == instance) return &voice;
    }
    return nullptr;
}

void CAuVoiceCommands::RemoveVoice(CAuPlaybackInstance* instance) {
    for (uint32_t i = 0; i < m_voices.Length(); ++i) {
        if (m_voices[i].instance != instance) continue;
        m_stage->DestroyVoice(m_voices[i].voice);
        m_voices.RemoveAt(i);
        return;
    }
}

void CAuVoiceCommands::RunCommands() {
    // Voices for new plays.
    for (uint32_t i = 0; i < m_commands.Length();) {
        Command& command = m_commands[i];
        if (!IsPlay(command.command) || FindVoice(command.instance) != nullptr) {
            ++i;
            continue;
        }
        // Chaining is tried first; a play taken this way leaves the list, as the running voice
        // will carry on into it.
        if (m_stage->ChainVoice(command.instance)) {
            m_commands.RemoveAt(i);
            continue;
        }
        IAuVoice* made = m_stage->CreateVoice(command.instance);
        Voice* voice = made != nullptr ? m_voices.AddLast(16) : nullptr;
        if (voice == nullptr) {
            if (made != nullptr) m_stage->DestroyVoice(made);
            // Copied because the removal below shifts the array that the command reference points
            // into.
            CAuPlaybackInstance* instance = command.instance;
            RemoveVoiceCommands(instance);
            VoiceEnded(instance, true);
            continue;
        }
        *voice = Voice{command.instance, made, false};
        ++i;
    }

    // The groups, in order.
    uint32_t first = 0;
    while (first < m_commands.Length()) {
        const uint32_t stamp = m_commands[first].stamp;
        uint32_t end = first;
        while (end < m_commands.Length() && m_commands[end].stamp == stamp) ++end;

        bool allStarted = true;
        bool restart = false;
        for (uint32_t i = first; i < end && !restart; ++i) {
            Command& command = m_commands[i];
            if (!IsPlay(command.command) || command.started) continue;
            Voice* voice = FindVoice(command.instance);
            if (voice == nullptr || voice->voice->IsStopped()) continue;
            AURESULT result =
                voice->ready ? AU_Success : m_stage->StartVoice(command.instance, voice->voice);
            // Plays already started in this group keep their marks but execute nothing. If A is
            // ready and B is not, A waits too, and is not started again in the next buffer.
            if (result == AuVoiceNotReady) {
                allStarted = false;
                break;
            }
            if (result != AU_Success) {
                CAuPlaybackInstance* instance = command.instance;
                RemoveVoiceCommands(instance);
                RemoveVoice(instance);
                VoiceEnded(instance, true);
                restart = true;
                break;
            }
            voice->ready = true;
            command.started = true;
        }
        if (restart) {
            // Removals have shifted the indices, so the groups are walked again from the front.
            first = 0;
            continue;
        }
        if (!allStarted) {
            first = end;  // this group waits for a later buffer
            continue;
        }
        // The group's first command runs; the next pass of the loop takes
        // the rest of the group, all of whose plays are started.
        Command command = m_commands[first];
        Voice* voice = FindVoice(command.instance);
        // A stop reaches a voice that is not ready yet; a pause, say, stays queued until its play
        // has started.
        if (voice == nullptr || (!voice->ready && command.command != AuVoiceCommand_Stop)) {
            if (voice == nullptr) {
                m_commands.RemoveAt(first);
            } else {
                ++first;
            }
            continue;
        }
        m_commands.RemoveAt(first);
        ObserveVoiceCommand(command.instance, command.command, command.stamp);
        if (command.command == AuVoiceCommand_PlayPaused) {
            voice->voice->Execute(AuVoiceCommand_Play);
            voice->voice->Execute(AuVoiceCommand_Pause);
        } else {
            voice->voice->Execute(command.command);
        }
    }
}

void CAuVoiceCommands::RemoveStoppedVoices() {
    for (uint32_t i = m_voices.Length(); i-- > 0;) {
        Voice& voice = m_voices[i];
        if (!voice.voice->IsStopped()) {
            // A voice that went on to its chained instance has ended the
            // one before.
            CAuPlaybackInstance* now = voice.voice->PlayingInstance();
            if (now == nullptr || now == voice.instance) continue;
            // The old instance is saved before the entry takes the new key, since it still has to
            // hear its end.
            CAuPlaybackInstance* ended = voice.instance;
            voice.instance = now;
            RemoveVoiceCommands(ended);
            VoiceEnded(ended, false);
            continue;
        }
        CAuPlaybackInstance* instance = voice.instance;
        // A chained instance that never got to play ends with the voice.
        CAuPlaybackInstance* waiting = voice.voice->NextInstance();
        RemoveVoiceCommands(instance);
        m_stage->DestroyVoice(voice.voice);
        m_voices.RemoveAt(i);
        VoiceEnded(instance, false);
        // Its play left the list when it was chained, so it has no voice entry and hears its end
        // only here.
        if (waiting != nullptr && waiting != instance) {
            RemoveVoiceCommands(waiting);
            VoiceEnded(waiting, false);
        }
    }
}
