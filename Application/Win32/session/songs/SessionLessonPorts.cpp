// The program's lesson port and riff career.
#include "Application/Win32/session/songs/SessionLessonPorts.h"

#include <cinttypes>

#include "Application/Win32/session/entities/EntityServices.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

//===--- The lesson port -------------------------------------------------===//

void TQSessionLessonPort::RecordTechniqueLesson(tun::EntityID playNext) {
    // The entry is recorded before the career is looked at, so GetTechniqueLessons is complete
    // even when no world was set.
    m_techniqueLessons.push_back(playNext);
    TOV_LOG(tov::kLogLvl1, "lesson: technique lesson of play-next entry 0x%" PRIX64 " recorded",
            static_cast<uint64_t>(playNext));
    // A technique lesson is always reported as a success, unlike a chord lesson, which passes its
    // own outcome on. Without a song callback the report carries a default ID128.
    if (m_career != nullptr)
        TQPlayNext::ReportPracticeRun(*m_career, TQPlayNext::PracticeMode::Techniques, playNext, 0,
                                      m_song ? m_song() : tov::ID128(), true);
}

bool TQSessionLessonPort::FindRecommendedChord(tun::EntityID recommendation,
                                               tov::utf8string& name, int32_t& chordId) {
    // Without a career the test stops at once, and name and chordId keep what the caller put in
    // them.
    return m_career != nullptr &&
           TQPlayNext::SetupChordTeacherFromItem(*m_career, recommendation, chordId, name);
}

void TQSessionLessonPort::ReportLessonEnd(tun::EntityID recommendation, bool success) {
    // Every end is kept in call order, failures and repeats included, and whether or not a career
    // hears of it.
    m_lessonEnds.push_back({recommendation, success});
    TOV_LOG(tov::kLogLvl1, "lesson: ended %s (recommendation 0x%" PRIX64 ")",
            success ? "with success" : "without success", static_cast<uint64_t>(recommendation));
    if (m_career != nullptr)
        TQPlayNext::ReportPracticeRun(*m_career, TQPlayNext::PracticeMode::ChordTeacher,
                                      recommendation, 0, m_song ? m_song() : tov::ID128(), success);
}

bool TQSessionLessonPort::BindHand(tun::EntityID hand) {
    // The old hand is let go before any check, so a failed bind leaves no hand bound rather than
    // the previous one. Binding 0 therefore serves to unbind.
    m_hand = nullptr;
    if (hand == 0 || m_entities == nullptr) return false;
    m_hand = m_entities->LookupEntity(hand);
    if (m_hand == nullptr) return false;
    // ShowHand works on m_hand, so this has to follow the lookup. The hand then stays hidden until
    // the lesson asks for it.
    ShowHand(false);
    return true;
}

void TQSessionLessonPort::ShowHand(bool shown) {
    // The hand shows through its presentation component when the session
    // gives it one; here, through its visibility property.
    TQNullEntityServices services;
    TQSetEntityShown(services, m_hand.Get(), shown);
}

bool TQSessionLessonPort::ReadHandBool(uint32_t property, bool& value) {
    // GetPropertyValue answers 0 on success, hence the comparison. With no hand bound the result
    // is false, and the property is not read.
    return m_hand != nullptr &&
           m_hand->GetPropertyValue(property, &value, tun::BooleanType::kDataType) == 0;
}

// Reads into a local point first, so the caller's three floats change only when the whole read
// succeeds.
bool TQSessionLessonPort::ReadHandVector(uint32_t property, float (&value)[3]) {
    tov::Point3 point;
    if (m_hand == nullptr ||
        m_hand->GetPropertyValue(property, &point, tun::Point3Type::kDataType) != 0)
        return false;
    value[0] = point.x;
    value[1] = point.y;
    value[2] = point.z;
    return true;
}

void TQSessionLessonPort::WriteHandVector(uint32_t property, const float (&value)[3]) {
    // With no hand bound the write is dropped silently, so callers need no check of their own.
    if (m_hand == nullptr) return;
    const tov::Point3 point{value[0], value[1], value[2]};
    m_hand->SetPropertyValue(property, &point, tun::Point3Type::kDataType);
}

//===--- The riff career -------------------------------------------------===//

bool TQSessionRiffCareer::FillRecommendedSection(tun::EntityID recommendation,
                                                 const TQSongData& chart, TQRiffSection& section,
                                                 tov::utf8string& title) {
    // A port made with the default constructor has no career and answers false here, with section
    // and title left as they came in.
    const bool filled =
        m_career != nullptr && m_career->FillRecommendedSection(recommendation, chart, section, title);
    TOV_LOG(tov::kLogLvl1, "riff career: recommendation 0x%" PRIX64 " %s",
            static_cast<uint64_t>(recommendation),
            filled ? "names the section" : "names no section of the song");
    return filled;
}

bool TQSessionRiffCareer::RecommendationExists(tun::EntityID recommendation) {
    return m_career != nullptr && m_career->RecommendationExists(recommendation);
}

tun::Entity* TQSessionRiffCareer::FindPlayNextRecord(int32_t playerIndex, const tov::ID128& song,
                                                     const char* key) {
    // Null covers both cases, no career and no record found, so the caller can't tell them apart.
    return m_career != nullptr ? m_career->FindPlayNextRecord(playerIndex, song, key) : nullptr;
}

void TQSessionRiffCareer::MarkRecommendationCompleted(tun::EntityID recommendation) {
    // The list is written first and without a duplicate check: marking the same recommendation
    // twice leaves two entries, and the career is told twice.
    m_completed.push_back(recommendation);
    if (m_career != nullptr) m_career->MarkRecommendationCompleted(recommendation);
    TOV_LOG(tov::kLogLvl1, "riff career: recommendation 0x%" PRIX64 " marked completed",
            static_cast<uint64_t>(recommendation));
}

void TQSessionRiffCareer::ReportResult(const TQRiffCareerResult& result) {
    // A copy of the result is kept for the life of this object, with or without a career. The
    // career gets the caller's own result, not the stored copy.
    m_results.push_back(result);
    if (m_career != nullptr) m_career->ReportResult(result);
    TOV_LOG(tov::kLogLvl1, "riff career: result recorded (completed %d, succeeded %d)",
            result.completed ? 1 : 0, result.succeeded ? 1 : 0);
}
