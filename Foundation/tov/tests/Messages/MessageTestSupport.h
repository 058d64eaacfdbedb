// Messages, a recording subscriber and a frame-driven manager shared by the
// message tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tov/Messages/IMessage.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace messagetest {

using Log = std::vector<std::string>;

// Carries a tag so that tests can tell deliveries apart; counts its own
// destruction when asked to.
class NoteMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(NoteMessage, 0xE0F20001)
public:
    explicit NoteMessage(int tag = 0, std::atomic<int>* destroyed = nullptr)
        : tag(tag), m_destroyed(destroyed) {}
    ~NoteMessage() override {
        if (m_destroyed != nullptr) ++*m_destroyed;
    }
    int tag;

private:
    // Atomic: the last reference may go on any thread.
    std::atomic<int>* m_destroyed;
};

// Travels as its own type but is handled by the NoteMessage handler, which
// reaches it through its class record.
class LoudNoteMessage : public NoteMessage {
    TOV_DECLARE_CLASS(LoudNoteMessage, 0xE0F20004)
public:
    using NoteMessage::NoteMessage;
};

// Two handler records of one subscriber class serve this type.
class ChordMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(ChordMessage, 0xE0F20002)
public:
    explicit ChordMessage(int tag = 0) : tag(tag) {}
    int tag;
};

// No handler record serves this type.
class SilentMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(SilentMessage, 0xE0F20003)
};

// Writes "<name>:<tag>" for notes and "<name>:<record>:<tag>" for chords.
class Listener : public tov::IBase {
    TOV_DECLARE_CLASS(Listener, 0xE0F20010)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    Listener(std::string name, Log* log, bool* destroyed = nullptr)
        : name(std::move(name)), m_log(log), m_destroyed(destroyed) {}
    ~Listener() override {
        if (onDestroy) onDestroy();
        if (m_destroyed != nullptr) *m_destroyed = true;
    }

    void OnNote(NoteMessage* message, const tov::Category& category);
    void OnChordFirst(ChordMessage* message, const tov::Category& category);
    void OnChordSecond(ChordMessage* message, const tov::Category& category);

    std::string name;
    // Run inside the handlers, after the log line.
    std::function<void(NoteMessage*)> onNote;
    std::function<void(const char* record)> onChord;
    std::function<void()> onDestroy;

private:
    Log* m_log;
    bool* m_destroyed;
};

// The record names in the order the service calls them: records are picked
// up newest first.
extern const char* const kChordRecordOrder[2];

// The precise time of the process, stepped by hand while a test runs.
class ManualTime {
public:
    ManualTime();
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;
    static void Set(double seconds);

private:
    tov::RealTimeClock::TimeSource m_previous;
};

// A manager that never pauses between frames.
class FrameManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// The names of a and b in ascending address order: the order in which one
// category's subscribers are called.
std::vector<std::string> InDeliveryOrder(const Listener* a, const Listener* b);

}  // namespace messagetest
