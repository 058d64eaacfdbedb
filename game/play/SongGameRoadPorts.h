// The song game's ports to its judging road, shared by the song game's own
// source files.
#pragma once

#include "game/play/NoteBook.h"
#include "game/play/NoteJudge.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongGame.h"
#include "game/play/TechniqueEvents.h"
#include "tov/Streams/DataStream.h"

// The judge, the book, the levels and the technique events talk to these;
// each call goes to the game's operation of the same name, so a mode
// overrides it there.
class TQGame_PlaySong::RoadPorts : public ITQJudgeHooks,
                                   public ITQBookingHooks,
                                   public ITQGameEntityPort,
                                   public ITQSoundPort {
public:
    // Keeps a plain reference and does not own the game, so the game must outlive this object.
    explicit RoadPorts(TQGame_PlaySong& game) : m_game(game) {}

    // ITQJudgeHooks
    void BookNoteResult(bool hit, TQGem& gem) override { m_game.BookNoteResult(hit, gem); }
    // Hits and misses share one highway call and differ there only in the flag; the fret effects
    // then have a method of their own for each result.
    void ShowHitNote(TQGem& gem) override {
        m_game.NoteHighway().OnGemJudged(gem, true);
        m_game.ShowHitFretEffects(gem);
    }
    void ShowMissedNote(TQGem& gem) override {
        m_game.NoteHighway().OnGemJudged(gem, false);
        m_game.ShowMissFretEffects(gem);
    }
    void UpdateTechniqueEvents(TQGem& gem) override { m_game.UpdateTechniqueEvents(gem); }
    void EndTechniqueEvents(TQGem& gem) override { m_game.EndTechniqueEvents(gem); }
    // A probe needs both the levels and the judge, because the instrument is taken from the
    // judge's settings. While either is null the request is dropped silently.
    void ProbeDifficulty(float t) override {
        if (m_game.m_levels != nullptr && m_game.m_judge != nullptr)
            m_game.m_levels->Probe(t, m_game.m_judge->settings.instrument, m_game.GetInputCode());
    }
    void RecordHit(const TQGem& gem) override { m_game.RecordReplayHit(gem); }
    void FreezeSongAudio() override { m_game.FreezeSongAudio(true); }
    void StartLatePlayWatch(const TQGem& gem) override { m_game.StartLatePlayWatch(gem); }
    int32_t DetectWithoutDetector(const TQGem& gem) override { return m_game.DetectRecordedNote(gem); }
    // ITQBookingHooks
    void ApplyFixedLevel() override { m_game.PreparePhrases(); }
    void UpdatePhraseLevels(int32_t iteration) override { m_game.UpdatePhraseLevels(iteration); }
    bool IsDynamicDifficultyEnabled() override { return m_game.IsDynamicDifficultyEnabled(); }
    void RecordReplayProgress(float t) override { m_game.RecordReplayProgress(t); }
    void UpdateNoteState(TQNoteBook& book, bool hit, const TQGem& gem) override {
        (void)book;  // always the game's own book
        m_game.UpdateNoteState(hit, gem);
    }
    // ITQGameEntityPort
    void SendEvent(const char* name, const TQEventArgs* arguments) override {
        // A null pointer and an empty argument list mean the same here: the event goes out by name
        // alone and no stream is built.
        if (arguments == nullptr || arguments->values.empty()) {
            m_game.Scripts().SendEvent(name);
            return;
        }
        Send(name, *arguments, false);
    }
    // The arguments come by reference, so emptiness is the one thing to test. The true handed to
    // Send is what separates these events from those of SendEvent, which hands over false.
    void SendGameEvent(const char* name, const TQEventArgs& arguments) override {
        if (arguments.values.empty()) {
            m_game.Scripts().SendGameEvent(name);
            return;
        }
        Send(name, arguments, true);
    }
    // As in the other property methods, the target is fixed to the kGame entity; the caller picks
    // just the property id.
    void SetFloatProperty(uint32_t id, float value) override {
        m_game.Scripts().WriteFloat(TQScriptEntity::kGame, id, value);
    }
    void SetDoubleProperty(uint32_t id, double value) override {
        m_game.Scripts().WriteDouble(TQScriptEntity::kGame, id, value);
    }
    void SetIntProperty(uint32_t id, int32_t value) override {
        m_game.Scripts().WriteInt(TQScriptEntity::kGame, id, value);
    }
    void SetStringProperty(uint32_t id, const char* value) override {
        m_game.Scripts().WriteText(TQScriptEntity::kGame, id, value);
    }
    // The result of the read is not passed on. The value starts at 0.0, so a caller cannot tell a
    // stored 0.0 from a read that delivered nothing.
    double ReadDoubleProperty(uint32_t id) override {
        double value = 0.0;
        m_game.Scripts().ReadDouble(TQScriptEntity::kGame, id, value);
        return value;
    }
    void ResetProperty(uint32_t id) override {
        m_game.Scripts().RemoveProperty(TQScriptEntity::kGame, id);
    }
    // ITQSoundPort
    void PostEvent(const char* name) override { m_game.Audio().PostEvent(name, false); }
    void SetStoredRTPCValue(const char* name, float value) override {
        m_game.Audio().SetStoredParameter(name, value);
    }

private:
    // The stream is local to the call and carries the arguments in serialized form; gameOwner goes
    // through unchanged.
    void Send(const char* name, const TQEventArgs& arguments, bool gameOwner) {
        tov::DataStream stream;
        // Arguments that cannot be written cancel the event: nothing is sent and the caller is not
        // told.
        if (!arguments.WriteTo(stream)) return;
        // Writing leaves the position behind the last byte, so the stream is rewound for the
        // receiver to read from the first argument.
        stream.Seek(0);
        m_game.Scripts().SendEventWithArguments(name, stream, gameOwner);
    }

    TQGame_PlaySong& m_game;
};
