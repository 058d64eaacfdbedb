// The shared message test classes and their handler records.
#include "MessageTestSupport.h"

#include <functional>

#include "tov/Messages/MessageHandlerRecord.h"

namespace messagetest {

// Gives the shared test messages their class records, ties them to Listener methods through
// handler records, and supplies the clock that tests step by hand. The records are static objects,
// so they register themselves without a test calling anything. A delivered message ends in one of
// Listener's handlers, which logs it and then runs the test's callback. ManualTime makes the
// real-time clock read g_now, which its instances share.
TOV_IMPLEMENT_CLASS(NoteMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(LoudNoteMessage, NoteMessage)
TOV_IMPLEMENT_CLASS(ChordMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(SilentMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(Listener, tov::IBase)

namespace {

const tov::MessageHandler<NoteMessage, Listener> s_noteHandler(NoteMessage::kClassID,
                                                               &Listener::OnNote);
const tov::MessageHandler<NoteMessage, Listener> s_loudNoteHandler(LoudNoteMessage::kClassID,
                                                                   &Listener::OnNote);
// Bound to a target id that no class lists: never called.
const tov::MessageHandler<NoteMessage, Listener> s_unreachableNoteHandler(NoteMessage::kClassID,
                                                                          &Listener::OnNote,
                                                                          0xE0F200FF);
// Statics in one source file are constructed in the order they are written, so this record is
// older than s_chordSecond. Swapping the two would contradict kChordRecordOrder.
const tov::MessageHandler<ChordMessage, Listener> s_chordFirst(ChordMessage::kClassID,
                                                               &Listener::OnChordFirst);
const tov::MessageHandler<ChordMessage, Listener> s_chordSecond(ChordMessage::kClassID,
                                                                &Listener::OnChordSecond);

double g_now = 0.0;
double ReadManualTime() {
    return g_now;
}

}  // namespace

const char* const kChordRecordOrder[2] = {"second", "first"};

void Listener::OnNote(NoteMessage* message, const tov::Category&) {
    m_log->push_back(name + ":" + std::to_string(message->tag));
    // Called after the log line, so anything the callback sets off is logged behind this delivery.
    if (onNote) onNote(message);
}

void Listener::OnChordFirst(ChordMessage* message, const tov::Category&) {
    m_log->push_back(name + ":first:" + std::to_string(message->tag));
    if (onChord) onChord("first");
}

void Listener::OnChordSecond(ChordMessage* message, const tov::Category&) {
    m_log->push_back(name + ":second:" + std::to_string(message->tag));
    if (onChord) onChord("second");
}

ManualTime::ManualTime() : m_previous(tov::RealTimeClock::SetTimeSource(&ReadManualTime)) {
    g_now = 0.0;
}

ManualTime::~ManualTime() {
    // Without this, ReadManualTime would stay installed and the clock would stand still for later
    // tests.
    tov::RealTimeClock::SetTimeSource(m_previous);
}

void ManualTime::Set(double seconds) {
    g_now = seconds;
}

std::vector<std::string> InDeliveryOrder(const Listener* a, const Listener* b) {
    const auto* baseA = static_cast<const tov::IBase*>(a);
    const auto* baseB = static_cast<const tov::IBase*>(b);
    // std::less orders pointers to unrelated objects consistently, which the built-in < does not
    // promise.
    if (std::less<const tov::IBase*>()(baseA, baseB)) return {a->name, b->name};
    return {b->name, a->name};
}

}  // namespace messagetest
