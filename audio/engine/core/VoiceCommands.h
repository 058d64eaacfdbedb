// The lower engine's voice commands: playback instances ask for their voice
// to play, pause, stop, resume, seek or stop looping, and the commands run
// at a buffer boundary, in groups: all commands with one stamp (those one
// command message or one pending action made) run only once every voice
// they start is ready, so those voices begin in the same buffer.
//
// The voices and the mix stage behind them reach this list through
// `IAuVoiceStage`: the lower engine's mix installs itself at start-up; a list
// without a stage (tests that leave it out) refuses every play.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/objects/PlaybackInstance.h"

// Results a voice's start answers besides success.
constexpr AURESULT AuVoiceNotReady = static_cast<AURESULT>(63);

class IAuVoice {
public:
    // AU_Success, AuVoiceNotReady while its source is not ready yet, or a
    // failure that ends it.
    virtual AURESULT Start() = 0;
    virtual void Execute(AuVoiceCommand command) = 0;
    virtual bool IsStopped() const = 0;
    // The instance heard now: another than the voice was made for once it
    // moved on to a chained one. Null when the voice does not say.
    virtual CAuPlaybackInstance* PlayingInstance() const { return nullptr; }
    // The chained instance waiting to follow, or null.
    virtual CAuPlaybackInstance* NextInstance() const { return nullptr; }

protected:
    ~IAuVoice() = default;
};

// Makes and destroys the voices of instances and tells instances of their
// voice's end.
class IAuVoiceStage {
public:
    // Null when no voice can be made; the list then tells the instance.
    virtual IAuVoice* CreateVoice(CAuPlaybackInstance* instance) = 0;
    virtual void DestroyVoice(IAuVoice* voice) = 0;
    virtual void VoiceEnded(CAuPlaybackInstance* instance, bool failed) = 0;
    // Asks a voice of a play in a group whether it can start; a stage that
    // keeps voices apart while they are not ready moves it where it plays.
    virtual AURESULT StartVoice(CAuPlaybackInstance* /*instance*/, IAuVoice* voice) {
        return voice->Start();
    }
    // True when a running voice of the instance's chain takes it as the
    // source that follows its own, so that it needs no voice of its own.
    virtual bool ChainVoice(CAuPlaybackInstance* /*instance*/) { return false; }

protected:
    ~IAuVoiceStage() = default;
};

// Hears each voice command as it runs, with the stamp of its group; for
// tools that trace the engine. Audio thread, under the global lock. Null
// removes it.
using AuVoiceCommandObserver = void (*)(CAuPlaybackInstance* instance, AuVoiceCommand command,
                                        uint32_t group);
void AuSetVoiceCommandObserver(AuVoiceCommandObserver observer);
// Hears each voice that ends or fails, before its stage does.
using AuVoiceEndObserver = void (*)(CAuPlaybackInstance* instance, bool failed);
void AuSetVoiceEndObserver(AuVoiceEndObserver observer);

class CAuVoiceCommands final : public IAuVoiceCommands {
public:
    static constexpr uint32_t kReserved = 512;

    CAuVoiceCommands() = default;
    ~CAuVoiceCommands();
    CAuVoiceCommands(const CAuVoiceCommands&) = delete;
    CAuVoiceCommands& operator=(const CAuVoiceCommands&) = delete;

    AURESULT Init(IAuVoiceStage* stage);
    // Destroys every voice; no instance is told.
    void Term();

    // Stamped with the engine's command sequence. AU_Fail without room.
    AURESULT AddVoiceCommand(AuVoiceCommand command, CAuPlaybackInstance* instance);
    // A play that has not made a voice yet goes with every command of the
    // instance, and the instance hears its voice ended; else a stop.
    AURESULT StopVoice(CAuPlaybackInstance* instance);
    void RemoveVoiceCommands(CAuPlaybackInstance* instance);

    // What the instances call.
    void QueueVoiceCommand(CAuPlaybackInstance* instance, AuVoiceCommand command) override;
    void AdvanceFrameStamp() override;

    // Once per buffer before mixing: voices for new plays, then the
    // commands, group by group.
    void RunCommands();
    // After mixing: stopped voices go.
    void RemoveStoppedVoices();

    uint32_t NumCommands() const { return m_commands.Length(); }
    uint32_t NumVoices() const { return m_voices.Length(); }

private:
    struct Command {
        CAuPlaybackInstance* instance;
        AuVoiceCommand command;
        uint32_t stamp;
        bool started;
    };
    struct Voice {
        CAuPlaybackInstance* instance;
        IAuVoice* voice;
        bool ready;  // its start answered
    };

    Voice* FindVoice(CAuPlaybackInstance* instance);
    // Tells the observer, then the stage.
    void VoiceEnded(CAuPlaybackInstance* instance, bool failed);
    void RemoveVoice(CAuPlaybackInstance* instance);
    static bool IsPlay(AuVoiceCommand command) {
        return command == AuVoiceCommand_Play || command == AuVoiceCommand_PlayPaused;
    }

    IAuVoiceStage* m_stage = nullptr;
    AuArray<Command> m_commands;  // in posting order
    AuArray<Voice> m_voices;
};
