// The replay object: recording and looking up its samples, and handing it
// to the session.
#include "game/play/Replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/play/GameplayHelpers.h"
#include "game/play/PlaySession.h"
#include "tov/Log/Log.h"
#include "tov/Math/ID128.h"

namespace {

// Two note times this close belong to the same note.
constexpr float kSameNoteTolerance = 0.001f;
// A technique sample of the same note closer than this to the last one adds
// nothing worth keeping.
constexpr float kTechniqueSampleSpacing = 0.1f;

// The bound is inclusive: notes at 12.5 s and 12.5005 s count as one, 12.5 s and 12.502 s do not.
bool SameNote(float a, float b) {
    return std::fabs(a - b) <= kSameNoteTolerance;
}

}  // namespace

void TQReplay::BeginRecording() {
    m_recording = true;
    m_noteRecords.clear();
}

void TQReplay::AddTechniqueSample(const TQReplayTechniqueSample& sample, float songTime) {
    if (!m_techniqueSamples.empty()) {
        // Only the newest kept sample is compared. A dropped sample does not move the window: with
        // one kept at 10.00 s, 10.05 s is dropped and 10.12 s is kept, being 0.12 s after the kept
        // one.
        const TQReplayTechniqueSample& last = m_techniqueSamples.back();
        if (SameNote(last.noteTime, sample.noteTime) &&
            songTime - last.songTime < kTechniqueSampleSpacing) {
            return;
        }
    }
    // Whatever song time the caller left in the sample is replaced by the argument.
    TQReplayTechniqueSample stamped = sample;
    stamped.songTime = songTime;
    m_techniqueSamples.push_back(stamped);
}

const TQReplayTechniqueSample* TQReplay::FindTechniqueSample(float songTime, float noteTime) const {
    const TQReplayTechniqueSample* answer = nullptr;
    // Runs from the oldest sample and lets each later match replace the answer. For a note sampled
    // at 8.1, 8.2 and 8.3 s, song time 8.25 gives the 8.2 sample; a sample taken exactly at the
    // song time does not count. The pointer returned leads into the vector, so adding a sample or
    // reading a file can invalidate it.
    for (const TQReplayTechniqueSample& sample : m_techniqueSamples) {
        if (SameNote(sample.noteTime, noteTime)) {
            if (sample.songTime < songTime) answer = &sample;
        } else if (answer != nullptr) {
            // The samples of one note are recorded together; past them
            // nothing later of that note follows.
            break;
        }
    }
    return answer;
}

// ---- The replay file: "FVRP", a version, then each part as a count and its
// records, little-endian as the records lie in memory.

namespace {

constexpr char kReplayMagic[4] = {'F', 'V', 'R', 'P'};
constexpr uint32_t kReplayFileVersion = 1;
// Far more than a song can book; a count above it is a damaged file.
constexpr uint32_t kMostRecords = 1u << 22;

// These records go to disk as raw memory, so their size is part of the file format. Changing a
// field means raising kReplayFileVersion, or older files would be read with the wrong layout.
static_assert(sizeof(TQReplayLevelSample) == 12);
static_assert(sizeof(TQReplayScoreSample) == 8);
static_assert(sizeof(TQReplayTechniqueSample) == 28);

// An empty list is written as its zero count alone.
template <typename Record>
bool WriteRecords(std::FILE* file, const std::vector<Record>& records) {
    const uint32_t count = uint32_t(records.size());
    return std::fwrite(&count, sizeof(count), 1, file) == 1 &&
           (records.empty() ||
            std::fwrite(records.data(), sizeof(Record), records.size(), file) == records.size());
}

template <typename Record>
bool ReadRecords(std::FILE* file, std::vector<Record>& records) {
    uint32_t count = 0;
    // The count is checked before the resize, so a damaged one can't ask for a huge allocation.
    if (std::fread(&count, sizeof(count), 1, file) != 1 || count > kMostRecords) return false;
    records.resize(count);
    // After a short read the vector keeps its full size with only part of it filled, so the caller
    // must discard it on false.
    return count == 0 || std::fread(records.data(), sizeof(Record), count, file) == count;
}

}  // namespace

bool TQReplay::WriteToFile(const char* nativePath) const {
    if (nativePath == nullptr) return false;
    const std::string partial = std::string(nativePath) + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return false;
    const uint32_t nameLength = uint32_t(m_name.length());
    const float ends[2] = {m_endValueA, m_endTime};
    // The chain stops at the first write that fails. Its order is the file format and must match
    // ReadFromFile: magic, version, name length, name, the two end values, then notes, levels,
    // scores and techniques.
    bool written = std::fwrite(kReplayMagic, 1, 4, file) == 4 &&
                   std::fwrite(&kReplayFileVersion, sizeof(uint32_t), 1, file) == 1 &&
                   std::fwrite(&nameLength, sizeof(nameLength), 1, file) == 1 &&
                   (nameLength == 0 || std::fwrite(m_name.c_str(), 1, nameLength, file) == nameLength) &&
                   std::fwrite(ends, sizeof(float), 2, file) == 2 &&
                   WriteRecords(file, m_noteRecords) && WriteRecords(file, m_levelSamples) &&
                   WriteRecords(file, m_scoreSamples) && WriteRecords(file, m_techniqueSamples);
    // The close stands first in the expression so that it also happens after a failed write. Its
    // result counts because buffered data may reach the disk only here.
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(partial.c_str(), nativePath) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

bool TQReplay::ReadFromFile(const char* nativePath) {
    std::FILE* file = nativePath != nullptr ? std::fopen(nativePath, "rb") : nullptr;
    if (file == nullptr) {
        TOV_LOG(tov::kLogErr1, "replay %s cannot be opened", nativePath != nullptr ? nativePath : "");
        return false;
    }
    // Everything is read into this local first, so a refused file leaves the members untouched. It
    // lives on the stack and must never be reference counted, since the last release would delete
    // it.
    TQReplay read;
    char magic[4] = {};
    uint32_t version = 0;
    uint32_t nameLength = 0;
    float ends[2] = {};
    std::string name;
    // The magic and the version are tested before anything else is trusted, and the name length is
    // capped at 256 before it sizes the string.
    bool whole = std::fread(magic, 1, 4, file) == 4 && std::equal(magic, magic + 4, kReplayMagic) &&
                 std::fread(&version, sizeof(version), 1, file) == 1 &&
                 version == kReplayFileVersion &&
                 std::fread(&nameLength, sizeof(nameLength), 1, file) == 1 && nameLength <= 256;
    if (whole) {
        name.resize(nameLength);
        whole = (nameLength == 0 || std::fread(name.data(), 1, nameLength, file) == nameLength) &&
                std::fread(ends, sizeof(float), 2, file) == 2 &&
                ReadRecords(file, read.m_noteRecords) && ReadRecords(file, read.m_levelSamples) &&
                ReadRecords(file, read.m_scoreSamples) && ReadRecords(file, read.m_techniqueSamples);
    }
    std::fclose(file);
    // Times and scores go into sums and comparisons of the replay mode: a
    // value that is no number would poison them.
    bool finite = whole && TQIsTime(ends[0]) && TQIsTime(ends[1]);
    // The checks only ever turn the flag from true to false, so a file already found incomplete
    // stays refused even though these loops run over its partly read records.
    for (const TQChartNote& note : read.m_noteRecords)
        finite = finite && TQIsTime(note.time) && TQIsLength(note.sustain);
    for (const TQReplayLevelSample& sample : read.m_levelSamples)
        finite = finite && TQIsTime(sample.songTime) && TQIsTime(sample.level);
    for (const TQReplayScoreSample& sample : read.m_scoreSamples)
        finite = finite && TQIsTime(sample.songTime) && TQIsTime(sample.totalScore);
    for (const TQReplayTechniqueSample& sample : read.m_techniqueSamples)
        finite = finite && TQIsTime(sample.songTime) && TQIsTime(sample.noteTime);
    if (!whole || !finite) {
        TOV_LOG(tov::kLogErr1, "replay %s refused: %s", nativePath,
                whole ? "a time or a score is not a finite number" : "not a whole replay file");
        return false;
    }
    // Built from a C string, so the name ends at the first zero byte, if the stored one holds any.
    read.m_name = tov::utf8string(name.c_str());
    read.m_endValueA = ends[0];
    read.m_endTime = ends[1];
    // Nothing from here on can refuse the file. The recording flag is not part of it and keeps its
    // value.
    m_noteRecords = std::move(read.m_noteRecords);
    m_levelSamples = std::move(read.m_levelSamples);
    m_scoreSamples = std::move(read.m_scoreSamples);
    m_techniqueSamples = std::move(read.m_techniqueSamples);
    m_name = read.m_name;
    m_endValueA = read.m_endValueA;
    m_endTime = read.m_endTime;
    return true;
}

void TQReplay::Submit(TQReplay* replay, int32_t playerSlot, const tov::ID128& persistentId) {
    if (replay == nullptr) return;
    // The name is set before the hand-over, so the session receives a replay that already carries
    // it.
    replay->m_name = persistentId.ToString();
    if (IPlaySession* session = GetPlaySession()) session->SetSongDataSlot(playerSlot, replay);
}
