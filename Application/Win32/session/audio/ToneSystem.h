// The tone code inside the program: the tone manager with its records, its
// source of tones and its player inputs, wired to the sound engine, the
// audio service, the sound input manager, the content database and the
// session through small adapters. The music service makes the one instance
// when it is made and ends it when it ends.
//
// Main thread, except the callbacks the adapters hand to the audio service
// (bank thread) and the engine (audio thread), which only reach the manager.
#pragma once

#include <cstdint>
#include <memory>

class TQPlayerInputRecords;
class TQToneManager;
class TQToneRecords;

class TQToneSystem {
public:
    // The ini setting that names the tone a headless run activates for the
    // first player once the tone bank is loaded.
    static constexpr const char* kHeadlessToneSetting = "Headless.Tone";

    TQToneSystem();
    ~TQToneSystem();
    TQToneSystem(const TQToneSystem&) = delete;
    TQToneSystem& operator=(const TQToneSystem&) = delete;

    // The process's tone system; null outside the music service's life.
    static TQToneSystem* Get();
    // Its tone manager and input records, or null without it.
    static TQToneManager* FindManager();
    static TQPlayerInputRecords* FindInputs();

    TQToneManager& GetManager();
    TQToneRecords& GetRecords();
    TQPlayerInputRecords& GetInputs();

    // Reads the player audio nodes and asks for the tone bank; the music
    // service calls it once the audio service and the database run.
    void Start();
    // Deactivates every tone and unloads the tone bank.
    void Stop();
    // Once a frame: activates the headless tone once the tone bank is in.
    void Tick();
    // A headless tone is named and waits for the tone bank.
    bool IsHeadlessTonePending() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
