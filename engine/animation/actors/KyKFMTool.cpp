// The actor file tool: building, queries, chain validation, path rules, and
// the readers of both file forms.
//
// Sections: [building] [queries] [paths] [header] [text form] [binary form]
#include "engine/animation/actors/KyKFMTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"

namespace {

constexpr char kHeader[] = ";Kestrion KFM File Version ";
// The −1 leaves out the terminator, so ReadFile compares the text alone and finds the version
// digits directly at this offset in the line.
constexpr uint32_t kHeaderLength = sizeof(kHeader) - 1;  // 27
constexpr uint32_t kMaxLine = 255;
constexpr uint32_t kMaxVersionText = 15;
constexpr uint32_t kMaxString = 1023;

constexpr uint32_t Version(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}
// Below this version ReadFile takes the text form; from it on the data must be in the binary form.
constexpr uint32_t kFirstBinary = Version(1, 2, 0, 0);
// Serves twice: ReadFile refuses anything newer, and ReadBinary expects one extra flag byte per
// layer from exactly this version on. Changing the value moves both the limit and the layout of a
// layer record.
constexpr uint32_t kLastBinary = Version(30, 1, 0, 3);
constexpr uint32_t kSyncIDs = Version(1, 2, 1, 0);
// From this version the file carries the type and duration of the two default transitions; for
// older ones the values already in the tool, set by the constructor, stay in force.
constexpr uint32_t kDefaults = Version(1, 2, 2, 0);
constexpr uint32_t kNoDefaultPaths = Version(1, 2, 3, 0);
constexpr uint32_t kFullChains = Version(1, 2, 4, 0);
constexpr uint32_t kNoDiscardedString = Version(1, 2, 5, 0);
constexpr uint32_t kByteOrder = Version(1, 2, 6, 0);
constexpr uint32_t kBigLengthsChecked = Version(2, 1, 0, 0);
constexpr uint32_t kPathsKeepBackslash = Version(2, 2, 0, 0);
constexpr uint32_t kNames = Version(2, 5, 0, 0);

// Where `key` goes in `map`. Files list their ids and destinations in
// ascending order, so a new one mostly goes last: found there without a
// search.
template <typename Map>
typename Map::iterator PlaceOf(Map& map, uint32_t key) {
    // The emptiness test comes first because std::prev on an empty map is undefined. The result is
    // an insertion hint and not proof of a match: with keys {1, 4}, key 7 gives end, while 3 and 4
    // both give the entry of 4. Callers therefore compare the key at the place before they decide
    // between replacing and inserting.
    return map.empty() || std::prev(map.end())->first < key ? map.end() : map.lower_bound(key);
}

}  // namespace

// =====================================================================
// [building]
// =====================================================================

KyKFMTool::KyKFMTool(const char* basePath) {
    if (basePath != nullptr) m_kBasePath = KyFixedString(basePath);
    // The two default records are members of the tool, and every transition of a default kind
    // points at one of them. These values hold until a binary file that carries its own defaults
    // overwrites type and duration; the default kind set here is not touched by the readers.
    m_defaultSync.m_uiType = TRANSITION_MORPH;
    m_defaultSync.m_fDuration = 0.25f;
    m_defaultSync.m_uiDefaultKind = TRANSITION_DEFAULT_SYNC;
    m_defaultNonSync.m_uiType = TRANSITION_CROSSFADE;
    m_defaultNonSync.m_fDuration = 0.25f;
    m_defaultNonSync.m_uiDefaultKind = TRANSITION_DEFAULT_NONSYNC;
}

// The transition maps hold raw pointers, so the records need freeing by hand; the sequences and
// layer groups are held by unique_ptr and go with their maps.
KyKFMTool::~KyKFMTool() {
    for (auto& [id, sequence] : m_sequences)
        for (auto& [destination, transition] : sequence->m_transitions) FreeTransition(transition);
}

// Frees a record unless it is one of the two shared defaults. Those are told apart by address, as
// they live inside the tool and were not allocated with new. Everything that drops a transition
// has to pass through here.
void KyKFMTool::FreeTransition(Transition* transition) const {
    if (transition != &m_defaultSync && transition != &m_defaultNonSync) delete transition;
}

// Registers a clip with a null name and no transitions. An id already present is replaced along
// with its transitions, so a clip must be added before its transitions are set.
uint32_t KyKFMTool::AddSequence(uint32_t id, const KyFixedString& filename, int32_t animIndex) {
    PutSequence(std::unique_ptr<Sequence>(new Sequence{id, filename, animIndex, KyFixedString(), {}}));
    return KFM_SUCCESS;
}

// Takes ownership and returns the stored record. The pointer stays good until a record with the
// same id replaces it or the tool is destroyed.
KyKFMTool::Sequence* KyKFMTool::PutSequence(std::unique_ptr<Sequence> sequence) {
    // Read before the move below, after which `sequence` no longer points at the record.
    const uint32_t id = sequence->m_uiID;
    auto at = PlaceOf(m_sequences, id);
    if (at != m_sequences.end() && at->first == id) {
        // A second record of an id replaces the first, its transitions freed.
        for (auto& [destination, transition] : at->second->m_transitions) FreeTransition(transition);
        // This assignment destroys the old Sequence, and with it the only pointers to its
        // transitions, which is why they had to be freed first.
        at->second = std::move(sequence);
    } else {
        at = m_sequences.emplace_hint(at, id, std::move(sequence));
    }
    return at->second.get();
}

// Replaces whatever transition the pair had, including its blend pairs and chain entries. The
// source must be registered; the destination is not checked and may be added later.
uint32_t KyKFMTool::SetTransition(uint32_t sourceID, uint32_t destinationID, uint32_t type, float duration) {
    Sequence* source = GetSequence(sourceID);
    if (source == nullptr) return KFM_UNKNOWN_SOURCE;
    PutTransition(*source, destinationID, type, duration);
    return KFM_SUCCESS;
}

// Stores the transition for a source and destination and returns it. For the two default types the
// map points at the shared record and `duration` is ignored; writing through the returned pointer
// would then change every transition of that default. For other types the record is new and
// belongs to this entry alone.
KyKFMTool::Transition* KyKFMTool::PutTransition(Sequence& source, uint32_t destinationID, uint32_t type,
                                                float duration) {
    Transition* record = nullptr;
    if (type == TRANSITION_DEFAULT_SYNC) {
        record = &m_defaultSync;
    } else if (type == TRANSITION_DEFAULT_NONSYNC) {
        record = &m_defaultNonSync;
    } else {
        record = new Transition;
        record->m_uiType = type;
        record->m_fDuration = duration;
    }
    std::map<uint32_t, Transition*>& transitions = source.m_transitions;
    auto at = PlaceOf(transitions, destinationID);
    if (at != transitions.end() && at->first == destinationID) {
        // Does nothing if the old entry was a shared default, so switching a pair between default
        // and own records neither leaks nor deletes a member.
        FreeTransition(at->second);
        at->second = record;
    } else {
        transitions.emplace_hint(at, destinationID, record);
    }
    return record;
}

// Adds a key pair to an existing blend. One side may be missing, where a null name and an empty
// text count alike, but a pair with neither key is refused. Earlier pairs are kept and the new one
// goes last.
uint32_t KyKFMTool::AddBlendPair(uint32_t sourceID, uint32_t destinationID, const KyFixedString& startKey,
                                 const KyFixedString& targetKey) {
    if (GetSequence(sourceID) == nullptr) return KFM_UNKNOWN_SOURCE;
    Transition* transition = GetTransition(sourceID, destinationID);
    if (transition == nullptr) return KFM_NO_TRANSITION;
    if (transition->GetEffectiveType() != TRANSITION_BLEND) return KFM_WRONG_TYPE;
    bool noStart = !startKey.Exists() || startKey.GetLength() == 0;
    bool noTarget = !targetKey.Exists() || targetKey.GetLength() == 0;
    if (noStart && noTarget) return KFM_EMPTY_BLEND_PAIR;
    transition->m_blendPairs.push_back(BlendPair{startKey, targetKey});
    return KFM_SUCCESS;
}

// Appends one clip to an existing chain. If the chain grows too long once its nested chains are
// expanded, the entry is taken off again, so a failed call leaves the record as it was.
uint32_t KyKFMTool::AddChainSequence(uint32_t sourceID, uint32_t destinationID, uint32_t sequenceID,
                                     float duration) {
    if (GetSequence(sourceID) == nullptr) return KFM_UNKNOWN_SOURCE;
    Transition* transition = GetTransition(sourceID, destinationID);
    if (transition == nullptr) return KFM_NO_TRANSITION;
    if (transition->GetEffectiveType() != TRANSITION_CHAIN) return KFM_WRONG_TYPE;
    // The entry has to be in the record before the test, because IsValidChain walks the stored
    // chain.
    transition->m_chain.push_back(ChainEntry{sequenceID, duration});
    if (!IsValidChain(sourceID, destinationID)) {
        transition->m_chain.pop_back();
        return KFM_INVALID_CHAIN;
    }
    return KFM_SUCCESS;
}

// A group with an id already in use is replaced, and the old group's layers are destroyed with it.
// Pointers from GetLayerGroup to the old group are then dangling.
uint32_t KyKFMTool::AddLayerGroup(uint32_t id, const KyFixedString& name) {
    auto group = std::make_unique<LayerGroup>();
    group->m_uiID = id;
    group->m_kName = name;
    m_layerGroups[id] = std::move(group);
    return KFM_SUCCESS;
}

// Appends a layer to an existing group. The clip ids are stored unchecked, and naming the same
// clip twice gives two layers.
uint32_t KyKFMTool::AddLayer(uint32_t groupID, uint32_t sequenceID, int32_t priority, float weight,
                             float easeInTime, float easeOutTime, int32_t synchronizeSequenceID) {
    LayerGroup* group = GetLayerGroup(groupID);
    if (group == nullptr) return KFM_UNKNOWN_LAYER_GROUP;
    Layer layer;
    layer.m_uiSequenceID = sequenceID;
    layer.m_iPriority = priority;
    layer.m_fWeight = weight;
    layer.m_fEaseInTime = easeInTime;
    layer.m_fEaseOutTime = easeOutTime;
    layer.m_iSynchronizeSequenceID = synchronizeSequenceID;
    group->m_layers.push_back(layer);
    return KFM_SUCCESS;
}

// Turns a chain entry's −1.0 ("until end") into 0 where the hop that follows is a blend with a
// single pair whose start key is the "end" text. For a chain 1→5 over clip 3, if 3→5 is such a
// blend, the entry of 3 gets 0. ReadAscii runs this after its last line, since the hop's
// transition may be listed after the chain that uses it.
void KyKFMTool::ResolveDefaultChainDurations() {
    // The text of the library's one "end" match ("end" itself before
    // start-up). Only its text is read: a file may be read on the loading
    // thread while the main thread matches keys with the same object.
    const KyTextKeyMatch* endMatch = KyAnimation::EndKeyMatch();
    const KyFixedString end = endMatch != nullptr ? endMatch->GetMatchText() : KyFixedString("end");
    auto startsAtEnd = [&](const KyFixedString& key) { return key.Exists() && key == end; };
    for (auto& [id, sequence] : m_sequences) {
        for (auto& [destination, transition] : sequence->m_transitions) {
            if (transition->GetEffectiveType() != TRANSITION_CHAIN) continue;
            std::vector<ChainEntry>& chain = transition->m_chain;
            for (size_t i = 0; i < chain.size(); ++i) {
                // An exact comparison works here because −1.0 is stored as a literal and not
                // calculated.
                if (chain[i].m_fDuration != -1.0f) continue;
                // The clip after this entry: the next one in the chain or, for the last entry, the
                // chain's own destination.
                uint32_t next = i + 1 < chain.size() ? chain[i + 1].m_uiSequenceID : destination;
                const Transition* hop = GetTransition(chain[i].m_uiSequenceID, next);
                // With several pairs the blend may begin at another key, so the entry keeps −1.0,
                // as it does when the hop is missing or of another type.
                if (hop != nullptr && hop->GetEffectiveType() == TRANSITION_BLEND && hop->m_blendPairs.size() == 1 &&
                    startsAtEnd(hop->m_blendPairs[0].m_kStartKey))
                    chain[i].m_fDuration = 0.0f;
            }
        }
    }
}

// Appends the ids played after the source, ending with the destination, with every hop that is
// itself a chain written out. Take 1→4 over [2, 3] where 2→3 is a chain over [7]: hop 1→2 adds 2,
// hop 2→3 recurses and adds 7 and 3, then 4 is added, giving 2, 7, 3, 4. An unknown transition
// adds nothing, and one with an empty chain adds just its destination.
void KyKFMTool::ExpandChain(uint32_t sourceID, uint32_t destinationID, std::vector<uint32_t>& expanded,
                            uint32_t depth) const {
    const Transition* transition = GetTransition(sourceID, destinationID);
    // Each level adds at least one sequence before it recurses, so the
    // length test below also bounds the depth; the depth test is a second
    // guard for chains that expand into nothing.
    if (transition == nullptr || depth > MAX_CHAIN_SEQUENCES) return;
    uint32_t previous = sourceID;
    for (const ChainEntry& entry : transition->m_chain) {
        // Once the list is over the limit the answer is settled, so the walk stops. The list is
        // then incomplete and good only for the length test.
        if (expanded.size() > MAX_CHAIN_SEQUENCES) return;
        const Transition* hop = GetTransition(previous, entry.m_uiSequenceID);
        // The recursion adds this entry's id itself, as its own destination. A chain 1→2 whose
        // only entry is 2 recurses on the same pair until the depth guard stops it; the
        // MAX_CHAIN_SEQUENCES + 1 levels then each add 2 on the way back, which puts the list over
        // the limit.
        if (hop != nullptr && hop->GetEffectiveType() == TRANSITION_CHAIN)
            ExpandChain(previous, entry.m_uiSequenceID, expanded, depth + 1);
        else
            expanded.push_back(entry.m_uiSequenceID);
        previous = entry.m_uiSequenceID;
    }
    if (expanded.size() > MAX_CHAIN_SEQUENCES) return;
    expanded.push_back(destinationID);
}

// The count includes the destination, so a chain of n plain entries counts n + 1 against the
// limit. A pair without a transition expands to nothing and passes; AddChainSequence rules that
// case out beforehand.
bool KyKFMTool::IsValidChain(uint32_t sourceID, uint32_t destinationID) const {
    std::vector<uint32_t> expanded;
    ExpandChain(sourceID, destinationID, expanded);
    return expanded.size() <= MAX_CHAIN_SEQUENCES;
}

// =====================================================================
// [queries]
// =====================================================================

KyKFMTool::Sequence* KyKFMTool::GetSequence(uint32_t id) const {
    auto found = m_sequences.find(id);
    return found == m_sequences.end() ? nullptr : found->second.get();
}

// Null both when the source is unknown and when it has no transition to the destination;
// HasTransition tells the two apart.
KyKFMTool::Transition* KyKFMTool::GetTransition(uint32_t sourceID, uint32_t destinationID) const {
    const Sequence* source = GetSequence(sourceID);
    if (source == nullptr) return nullptr;
    auto found = source->m_transitions.find(destinationID);
    return found == source->m_transitions.end() ? nullptr : found->second;
}

uint32_t KyKFMTool::HasTransition(uint32_t sourceID, uint32_t destinationID, bool& has) const {
    has = false;
    const Sequence* source = GetSequence(sourceID);
    if (source == nullptr) return KFM_UNKNOWN_SOURCE;
    has = source->m_transitions.count(destinationID) != 0;
    return KFM_SUCCESS;
}

// The ids come out in ascending order, the order of the map.
std::vector<uint32_t> KyKFMTool::GetSequenceIDs() const {
    std::vector<uint32_t> ids;
    ids.reserve(m_sequences.size());
    for (const auto& [id, sequence] : m_sequences) ids.push_back(id);
    return ids;
}

KyKFMTool::LayerGroup* KyKFMTool::GetLayerGroup(uint32_t id) const {
    auto found = m_layerGroups.find(id);
    return found == m_layerGroups.end() ? nullptr : found->second.get();
}

// The null name stands for an unknown id, for a clip without a file, and for a path that
// JoinToBase could not convert. Relative names are joined to the actor file's folder.
KyFixedString KyKFMTool::GetFullSequenceFilename(uint32_t id) const {
    const Sequence* sequence = GetSequence(id);
    if (sequence == nullptr || !sequence->m_kFilename.Exists() || sequence->m_kFilename.GetLength() == 0)
        return KyFixedString();
    return JoinToBase(sequence->m_kFilename);
}

// Joined anew on every call, so a changed base or model path shows at once. The member keeps the
// last result.
KyFixedString KyKFMTool::GetFullModelPath() {
    if (!m_kModelPath.Exists() || m_kModelPath.GetLength() == 0) return KyFixedString();
    m_kFullModelPath = JoinToBase(m_kModelPath);
    return m_kFullModelPath;
}

// =====================================================================
// [paths]
// =====================================================================

bool KyKFMTool::IsRelativePath(const char* path) {
    // An empty or null path counts as relative. In JoinToBase this test decides whether the base
    // path is applied.
    if (path == nullptr || path[0] == '\0') return true;
    if (path[0] == '\\' || path[0] == '/') return false;
    bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    // A drive letter and colon make a path absolute even without a slash, so "C:a.kf" is not
    // joined to the base. Reading path[1] needs no length test, since path[0] is not the
    // terminator here.
    return !(letter && path[1] == ':');
}

// Absolute paths come back unchanged. A relative one is resolved against the base path, and a
// conversion that reports 0 gives the null name.
KyFixedString KyKFMTool::JoinToBase(const KyFixedString& path) const {
    if (!IsRelativePath(path.GetText())) return path;
    char joined[tov::File::kMaxPath + 1];
    const char* base = m_kBasePath.Exists() ? m_kBasePath.GetText() : "";
    if (tov::FilePath::ConvertToAbsolute(joined, sizeof(joined), path.GetText(), base) == 0) return KyFixedString();
    return KyFixedString(joined);
}

// Edits the text in place: "\dir\a.kf" becomes "dir\a.kf" and "\\a.kf" becomes "a.kf". Text
// without a leading backslash is left alone.
void KyKFMTool::StripLeadingBackslash(char* path) {
    if (path == nullptr || path[0] != '\\') return;
    size_t length = std::strlen(path);
    if (path[1] == '\\') {
        // "\\server\share" stays a network path.
        if (std::strchr(path + 2, '\\') != nullptr) return;
        // Drops two characters: the length − 2 that remain plus the terminator make length − 1
        // bytes. The ranges overlap, hence memmove.
        std::memmove(path, path + 2, length - 1);
        return;
    }
    // Drops one character; `length` bytes cover the rest and the terminator. A lone "\" becomes
    // empty text.
    std::memmove(path, path + 1, length);
}

// =====================================================================
// [header]
// =====================================================================

bool KyKFMTool::ParseVersion(const char* text, uint32_t& version) {
    // Parses one to four dotted numbers, missing parts being 0: "1.2" gives 1.2.0.0. `version` is
    // left at 0 on failure.
    version = 0;
    size_t length = std::strlen(text);
    if (length == 0 || length > kMaxVersionText) return false;
    uint32_t parts[4] = {0, 0, 0, 0};
    uint32_t part = 0;
    bool digit = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.') {
            // A dot needs a digit before it, which refuses ".1" and "1..2", and a fourth dot is
            // refused before `parts` could be indexed past its end.
            if (!digit || ++part > 3) return false;
            digit = false;
        } else if (*c >= '0' && *c <= '9') {
            parts[part] = parts[part] * 10 + static_cast<uint32_t>(*c - '0');
            // Tested after each digit, so a part is at most 255 when the next digit is added and
            // the multiplication cannot overflow.
            if (parts[part] > 255) return false;
            digit = true;
        } else {
            return false;
        }
    }
    // Refuses a trailing dot, as in "1.2.".
    if (!digit) return false;
    version = Version(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

// Reads the header line, takes the base path from `filename`, then hands the rest to the text or
// binary reader by version. Reading goes into the existing tool: new ids are added and equal ones
// replaced. An error inside the readers leaves what was read up to that point in place.
uint32_t KyKFMTool::ReadFile(tov::File& file, const char* filename) {
    // The file may come with swapping on from earlier use; it stays off until the byte-order field
    // has been read.
    file.SetSwapBytes(false);
    // One byte more than a line may hold tells an over-long line apart.
    char line[kMaxLine + 2];
    file.GetLine(line, sizeof(line));
    if (std::strncmp(line, kHeader, kHeaderLength) != 0) return KFM_BAD_HEADER;
    std::string versionText(line + kHeaderLength);
    // A trailing 'b' marks the binary form and must be removed before ParseVersion, which accepts
    // digits and dots alone.
    bool binary = !versionText.empty() && versionText.back() == 'b';
    if (binary) versionText.pop_back();
    uint32_t version = 0;
    if (!ParseVersion(versionText.c_str(), version)) return KFM_BAD_HEADER;
    if (version > kLastBinary) return KFM_BAD_HEADER;

    std::string base(filename != nullptr ? filename : "");
    size_t slash = base.find_last_of('\\');
    // Keeps the folder with its last backslash: "data\actors\a.kfm" gives "data\actors\". Without
    // a backslash the base is empty. The substring is a temporary that lives until the end of this
    // statement, long enough for the name to be made from it.
    m_kBasePath = KyFixedString(slash == std::string::npos ? "" : base.substr(0, slash + 1).c_str());
    // The stored full path was joined to the previous base and no longer applies.
    m_kFullModelPath = KyFixedString();

    // Decided by version alone, so the 'b' suffix has no effect on these old files.
    if (version < kFirstBinary) return ReadAscii(file, version);
    if (!binary) return KFM_MALFORMED;
    // Older binary files have no order field and are read without swapping.
    if (version >= kByteOrder) {
        uint8_t order = 0;
        if (file.Read(&order, 1) != 1) return KFM_MALFORMED;
        bool fileLittle = order == 1;
        // Equal flags mean different orders: on a little-endian host kHostIsBigEndian is false, so
        // an order byte of 0 (not little) gives false == false and swapping is needed.
        bool differs = fileLittle == tov::File::kHostIsBigEndian;
        if (differs && m_bRefuseByteSwapping) return KFM_SWAP_REFUSED;
        // Has to happen before ReadBinary, whose reader copies the setting once when it is
        // constructed.
        file.SetSwapBytes(differs);
    }
    return ReadBinary(file, version);
}

// =====================================================================
// [text form]
// =====================================================================

namespace {

// Names and paths are taken with '#' as the separator, so they may contain spaces. The second set
// splits a keyword from its value: for "EVENTCODE 5#" the word is taken with kD2 and then 5 with
// kD1.
constexpr char kD1[] = "#\n";
constexpr char kD2[] = " \n";

// Fields of one line, taken with the delimiter set each field names; a run
// of delimiters separates two fields.
class Tokenizer {
public:
    // Works inside the caller's buffer and writes terminators into it. The returned fields point
    // into that buffer and hold only until the next line is read into it.
    explicit Tokenizer(char* line) : m_next(line) {}
    const char* Next(const char* delimiters) {
        if (m_next == nullptr) return nullptr;
        // A run of delimiters is skipped as one, so an empty field cannot be expressed; the format
        // writes NULL for a missing text.
        m_next += std::strspn(m_next, delimiters);
        if (*m_next == '\0') {
            m_next = nullptr;
            return nullptr;
        }
        char* start = m_next;
        m_next += std::strcspn(m_next, delimiters);
        // At the end of the line m_next stays on the terminator, and the following call returns
        // null.
        if (*m_next != '\0') *m_next++ = '\0';
        return start;
    }

private:
    char* m_next;
};

// Case-sensitive and of the whole field. `field` must not be null, so callers test for a missing
// field first.
bool IsNull(const char* field) {
    return std::strcmp(field, "NULL") == 0;
}

// A decimal integer: leading blanks, an optional sign, at least one digit;
// what follows is ignored.
bool ParseInteger(const char* field, int64_t& value) {
    // A missing field is simply a failed parse, which lets callers pass the result of Next
    // straight in.
    if (field == nullptr) return false;
    while (*field == ' ' || *field == '\t') ++field;
    const char* digits = field + ((*field == '-' || *field == '+') ? 1 : 0);
    if (*digits < '0' || *digits > '9') return false;
    char* end = nullptr;
    long long parsed = std::strtoll(field, &end, 10);
    // The accepted range spans signed and unsigned 32-bit values, as ids appear in both notations.
    // Numbers too large for strtoll come back as its extreme values and are refused here as well.
    if (parsed < INT32_MIN || parsed > UINT32_MAX) return false;
    value = parsed;
    return true;
}

bool ParseId(const char* field, uint32_t& id) {
    int64_t value = 0;
    if (!ParseInteger(field, value)) return false;
    // Negative ids wrap to their unsigned form: "-2" becomes 0xFFFFFFFE.
    id = static_cast<uint32_t>(value);
    return true;
}

// A count that is not negative; a line can list at most as many operands
// as it has characters.
bool ParseCount(const char* field, uint32_t& count) {
    int64_t value = 0;
    if (!ParseInteger(field, value) || value < 0 || value > kMaxLine) return false;
    count = static_cast<uint32_t>(value);
    return true;
}

// Seconds: finite; a negative duration waits nothing.
bool ParseDuration(const char* field, float& seconds) {
    if (field == nullptr) return false;
    char* end = nullptr;
    float value = std::strtof(field, &end);
    // strtof also accepts "inf" and "nan", which the finite test refuses. end == field means no
    // number was found.
    if (end == field || !std::isfinite(value)) return false;
    seconds = value < 0.0f ? 0.0f : value;
    return true;
}

// Accepts a null field, so a missing word and a wrong word take the same path in ReadAscii.
bool Keyword(const char* field, const char* keyword) {
    return field != nullptr && std::strcmp(field, keyword) == 0;
}

// Plain concatenation with no separator added, so the prefix has to end in its own.
KyFixedString Prefixed(const KyFixedString& prefix, const char* text) {
    if (!prefix.Exists() || prefix.GetLength() == 0) return KyFixedString(text);
    std::string joined(prefix.GetText());
    joined += text;
    return KyFixedString(joined.c_str());
}

// One line of at most 255 characters; false at the end of the data.
enum class LineRead { kLine, kEnd, kTooLong };
LineRead ReadLine(tov::File& file, char* line, uint32_t size) {
    uint32_t consumed = file.GetLine(line, size);
    if (consumed == 0) return LineRead::kEnd;
    // Works only if `size` leaves room for at least 256 characters and the terminator; with a
    // smaller buffer the length could not exceed 255 and a long line would pass as a whole one.
    return std::strlen(line) > kMaxLine ? LineRead::kTooLong : LineRead::kLine;
}

}  // namespace

// Handles one record per line by its first field; a line with an unknown keyword is ignored.
// TRANSITION lines belong to the latest ANIMATION line, and path prefixes apply to the lines after
// them. Each Next call consumes a field, so the order of the tests in the conditions is the field
// order of the format.
uint32_t KyKFMTool::ReadAscii(tov::File& file, uint32_t) {
    KyFixedString modelPrefix;
    KyFixedString sequencePrefix;
    // A TRANSITION line before any ANIMATION line uses this id as its source, and SetTransition
    // fails when no clip has it.
    uint32_t current = INVALID_ID;
    char line[kMaxLine + 2];
    for (;;) {
        LineRead read = ReadLine(file, line, sizeof(line));
        if (read == LineRead::kEnd) break;
        if (read == LineRead::kTooLong) return KFM_MALFORMED;
        Tokenizer fields(line);
        const char* first = fields.Next(kD1);
        if (first == nullptr || first[0] == ';') continue;
        if (Keyword(first, "END_KFM_FILE")) break;

        if (Keyword(first, "DEFAULTPATHS")) {
            uint32_t count = 0;
            if (!ParseCount(fields.Next(kD1), count)) return KFM_MALFORMED;
            // Only a count of 1 is followed by the two path lines read here.
            if (count != 1) continue;
            // Overwrites the buffer `fields` points into, so neither `fields` nor `first` is used
            // again in this branch.
            if (ReadLine(file, line, sizeof(line)) != LineRead::kLine) return KFM_MALFORMED;
            Tokenizer modelLine(line);
            if (!Keyword(modelLine.Next(kD1), "DEFAULTKYFPATH")) return KFM_MALFORMED;
            const char* modelText = modelLine.Next(kD1);
            if (modelText == nullptr) return KFM_MALFORMED;
            modelPrefix = IsNull(modelText) ? KyFixedString() : KyFixedString(modelText);
            if (ReadLine(file, line, sizeof(line)) != LineRead::kLine) return KFM_MALFORMED;
            Tokenizer sequenceLine(line);
            if (!Keyword(sequenceLine.Next("#"), "DEFAULTKFPATH")) return KFM_MALFORMED;
            const char* sequenceText = sequenceLine.Next(kD1);
            if (sequenceText == nullptr) return KFM_MALFORMED;
            sequencePrefix = IsNull(sequenceText) ? KyFixedString() : KyFixedString(sequenceText);
        } else if (Keyword(first, "MODEL")) {
            const char* path = fields.Next(kD1);
            const char* root = fields.Next(kD1);
            if (path == nullptr || root == nullptr) return KFM_MALFORMED;
            m_kModelPath = IsNull(path) ? KyFixedString() : Prefixed(modelPrefix, path);
            m_kFullModelPath = KyFixedString();
            m_kModelRoot = IsNull(root) ? KyFixedString() : KyFixedString(root);
        } else if (Keyword(first, "ANIMATION")) {
            uint32_t id = 0;
            int64_t index = 0;
            if (!Keyword(fields.Next(kD2), "EVENTCODE") || !ParseId(fields.Next(kD1), id)) return KFM_MALFORMED;
            // This field must be present, but its text is not kept.
            if (fields.Next(kD1) == nullptr) return KFM_MALFORMED;
            const char* name = fields.Next(kD1);
            // A clip without a file cannot be loaded.
            if (name == nullptr || IsNull(name)) return KFM_MALFORMED;
            if (!Keyword(fields.Next(kD2), "INDEX") || !ParseInteger(fields.Next(kD1), index))
                return KFM_MALFORMED;
            AddSequence(id, Prefixed(sequencePrefix, name), static_cast<int32_t>(index));
            current = id;
        } else if (Keyword(first, "\tTRANSITION")) {
            uint32_t destination = 0;
            float duration = 0.0f;
            uint32_t count = 0;
            if (!Keyword(fields.Next(kD2), "EVENTCODE") || !ParseId(fields.Next(kD1), destination))
                return KFM_MALFORMED;
            if (!Keyword(fields.Next(kD2), "TYPE")) return KFM_MALFORMED;
            const char* typeText = fields.Next(kD1);
            uint32_t type = 0;
            if (Keyword(typeText, "BLEND"))
                type = TRANSITION_BLEND;
            else if (Keyword(typeText, "MORPH"))
                type = TRANSITION_MORPH;
            else
                return KFM_MALFORMED;
            if (!Keyword(fields.Next(kD2), "DURATION") || !ParseDuration(fields.Next(kD1), duration))
                return KFM_MALFORMED;
            if (!Keyword(fields.Next(kD2), "INTERMEDIATEANIMS") || !ParseCount(fields.Next(kD1), count))
                return KFM_MALFORMED;
            std::vector<uint32_t> intermediates(count);
            for (uint32_t& id : intermediates)
                if (!ParseId(fields.Next(kD1), id)) return KFM_MALFORMED;
            if (!Keyword(fields.Next(kD2), "TEXTKEYPAIRS") || !ParseCount(fields.Next(kD1), count))
                return KFM_MALFORMED;
            // The pairs point into `line`. They are turned into names further down, before the
            // loop reads the next line.
            std::vector<std::pair<const char*, const char*>> pairs(count);
            for (auto& pair : pairs) {
                pair.first = fields.Next(kD1);
                pair.second = fields.Next(kD1);
                if (pair.first == nullptr || pair.second == nullptr) return KFM_MALFORMED;
            }
            if (intermediates.empty()) {
                if (SetTransition(current, destination, type, duration) != KFM_SUCCESS) return KFM_MALFORMED;
            } else {
                // Listed intermediate clips make the transition a chain, whatever its TYPE said;
                // TYPE is still required to be BLEND or MORPH.
                if (SetTransition(current, destination, TRANSITION_CHAIN, duration) != KFM_SUCCESS)
                    return KFM_MALFORMED;
                Transition* chain = GetTransition(current, destination);
                // The text form has no durations for intermediate clips, so each starts as "until
                // end" and ResolveDefaultChainDurations settles some of them after the last line.
                for (uint32_t id : intermediates) chain->m_chain.push_back(ChainEntry{id, -1.0f});
            }
            // The type is a blend, morph or chain at this point, so this is the pair's own record
            // and not a shared default; adding key pairs affects no other transition.
            Transition* transition = GetTransition(current, destination);
            for (const auto& [start, target] : pairs) {
                // A pair with neither key is dropped, the same rule as in AddBlendPair, though
                // here it is no error.
                if (IsNull(start) && IsNull(target)) continue;
                KyFixedString startKey = IsNull(start) ? KyFixedString() : KyFixedString(start);
                KyFixedString targetKey = IsNull(target) ? KyFixedString() : KyFixedString(target);
                // Pairs on a chain or morph belong to no blend; they are kept
                // with the record as the file gave them.
                transition->m_blendPairs.push_back(BlendPair{startKey, targetKey});
            }
        } else if (Keyword(first, "LAYERGROUP")) {
            uint32_t group = 0;
            uint32_t count = 0;
            if (!Keyword(fields.Next(kD2), "GROUPID") || !ParseId(fields.Next(kD1), group)) return KFM_MALFORMED;
            const char* name = fields.Next(kD1);
            if (name == nullptr) return KFM_MALFORMED;
            if (!Keyword(fields.Next(kD2), "LAYERS") || !ParseCount(fields.Next(kD1), count)) return KFM_MALFORMED;
            AddLayerGroup(group, IsNull(name) ? KyFixedString() : KyFixedString(name));
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t sequence = 0;
                int64_t priority = 0;
                if (!ParseId(fields.Next(kD1), sequence) || !ParseInteger(fields.Next(kD1), priority))
                    return KFM_MALFORMED;
                // The text form gives just a clip and a priority per layer. The rest is full
                // weight, no easing, and −2 for the synchronized clip, the same bits as
                // KyActorManager's INVALID_SEQUENCE_ID.
                AddLayer(group, sequence, static_cast<int32_t>(priority), 1.0f, 0.0f, 0.0f, -2);
            }
        }
    }
    ResolveDefaultChainDurations();
    return KFM_SUCCESS;
}

// =====================================================================
// [binary form]
// =====================================================================

namespace {

// Reads fields in the file's byte order, every one checked against the
// bytes left; after the first short read every read fails. The bytes come
// from the file a buffer at a time (a file call per field was about a tenth
// of a read's time), each field taken from the buffer and put in this
// machine's order.
class BinaryReader {
public:
    // Starts at the file's current position. The reader fetches ahead in blocks, so once it has
    // read a field the file's own position no longer matches the fields; nothing else should read
    // from the file while it is in use.
    explicit BinaryReader(tov::File& file) : m_file(file), m_swap(file.IsSwappingBytes()) {
        int64_t left = static_cast<int64_t>(file.GetSize()) - file.Tell();
        m_left = left > 0 ? static_cast<uint32_t>(left) : 0;
        m_unread = m_left;
    }
    bool Good() const { return m_good; }
    uint32_t Left() const { return m_left; }

    bool U8(uint8_t& value) { return Field(&value); }
    bool U32(uint32_t& value) { return Field(&value); }
    bool I32(int32_t& value) { return Field(&value); }
    bool F32(float& value) { return Field(&value); }
    // A duration, weight or ease time: finite, and a negative one is 0.
    bool Seconds(float& value) {
        // Not for chain durations, where −1.0 has a meaning that the clamp would destroy.
        if (!F32(value)) return false;
        if (!std::isfinite(value)) return Fail();
        if (value < 0.0f) value = 0.0f;
        return true;
    }
    // A count of records of at least `recordBytes` each.
    bool Count(uint32_t& count, uint32_t recordBytes) {
        if (!U32(count)) return false;
        // Multiplied in 64 bits: a count of 0x10000000 with 16-byte records would wrap to 0 in 32
        // bits and pass. Refusing impossible counts here also bounds the loops and reservations
        // that follow.
        if (static_cast<uint64_t>(count) * recordBytes > m_left) return Fail();
        return true;
    }
    // A length-prefixed text. Lengths of 2^31 and more are no text where the
    // format reads them so; past `limit` (0: none) the file is damaged.
    bool String(std::string& text, bool bigIsEmpty, uint32_t limit) {
        text.clear();
        uint32_t length = 0;
        if (!TextLength(length, bigIsEmpty, limit)) return false;
        // The length was checked against the bytes left, so a damaged prefix cannot ask for more
        // memory than the file has bytes.
        text.resize(length);
        if (length == 0) return true;
        if (!Raw(text.data(), length, 1)) return false;
        // Texts end at a terminator inside them.
        text.resize(std::strlen(text.c_str()));
        return true;
    }
    // A length-prefixed text of at most kMaxString bytes, as String reads
    // it, into a block of the caller's: the names are interned from it, so
    // none takes a heap block of its own on the way. Empty for no text.
    bool Chars(char (&text)[kMaxString + 1], bool bigIsEmpty) {
        // Set first, so the text is empty after a failed length read too.
        text[0] = '\0';
        uint32_t length = 0;
        if (!TextLength(length, bigIsEmpty, kMaxString)) return false;
        if (length != 0 && !Raw(text, length, 1)) return false;
        // The length is at most kMaxString, so the terminator falls within the array.
        text[length] = '\0';
        return true;
    }

private:
    static constexpr uint32_t kBufferBytes = 4096;
    // A text's length prefix, as String and Chars read it: 0 for no text
    // (2^31 and more where `bigIsEmpty`); past `limit` (0: none) or the
    // bytes left the file is damaged.
    bool TextLength(uint32_t& length, bool bigIsEmpty, uint32_t limit) {
        if (!U32(length)) return false;
        // Tested before the limits, because such a prefix means "no text" and no text bytes follow
        // it.
        if (bigIsEmpty && length >= 0x80000000u) {
            length = 0;
            return true;
        }
        if ((limit != 0 && length > limit) || length > m_left) return Fail();
        return true;
    }

    // Failure is permanent: m_good is not set again, so every later read fails and a chain of
    // reads can be tested once at its end.
    bool Fail() {
        m_good = false;
        return false;
    }
    // One field of one component: taken from the buffer with a copy of a
    // known size where the buffer holds it whole (most fields), else as Raw
    // takes any bytes. Every field of a file passes here: inlined, since a
    // call for each was a twentieth of a read.
    template <typename T>
    [[gnu::always_inline]] bool Field(T* value) {
        static_assert(sizeof(T) == 1 || sizeof(T) == 4, "fields are of one or four bytes");
        // Raw handles the uncommon cases: an earlier failure, a field split over two buffers, or
        // too few bytes left. The unsigned difference cannot wrap, as m_next does not pass m_end.
        if (!m_good || m_end - m_next < sizeof(T) || m_left < sizeof(T)) return Raw(value, sizeof(T), sizeof(T));
        auto* out = reinterpret_cast<uint8_t*>(value);
        std::memcpy(out, m_buffer + m_next, sizeof(T));
        m_next += sizeof(T);
        if constexpr (sizeof(T) == 4) {
            if (m_swap) {
                // Reverses the four bytes: 01 02 03 04 becomes 04 03 02 01. Swapping the bytes and
                // not the value works the same for integers and floats.
                std::swap(out[0], out[3]);
                std::swap(out[1], out[2]);
            }
        }
        m_left -= sizeof(T);
        return true;
    }
    // `count` bytes of components `component` bytes wide (1 or 4).
    bool Raw(void* buffer, uint32_t count, uint32_t component) {
        // Checked before anything is copied, so a field larger than the rest of the file is
        // refused whole.
        if (!m_good || count > m_left) return Fail();
        auto* out = static_cast<uint8_t*>(buffer);
        if (count <= m_end - m_next) {
            std::memcpy(out, m_buffer + m_next, count);
            m_next += count;
        } else if (!CopyAcross(out, count)) {
            return Fail();
        }
        // Swapped only after the whole field is in place, since its bytes may have come from two
        // buffers. Texts pass component 1 and are left as they are.
        if (m_swap && component == 4) {
            for (uint32_t at = 0; at + 4 <= count; at += 4) {
                std::swap(out[at], out[at + 3]);
                std::swap(out[at + 1], out[at + 2]);
            }
        }
        m_left -= count;
        return true;
    }
    // The bytes of a field that the buffer does not hold whole.
    bool CopyAcross(uint8_t* out, uint32_t count) {
        // With one byte left in the buffer, a 4-byte field takes that byte, refills, and takes the
        // other three. A long text may go through several refills.
        for (uint32_t copied = 0; copied < count;) {
            if (m_next == m_end && !Refill()) return false;
            const uint32_t part = std::min(count - copied, m_end - m_next);
            std::memcpy(out + copied, m_buffer + m_next, part);
            m_next += part;
            copied += part;
        }
        return true;
    }
    // The next bytes of the file, read as they stand (one-byte components
    // are never swapped).
    bool Refill() {
        // Called only with the buffer used up, because the new block overwrites it from the start.
        // A read shorter than asked for counts as failure, and the caller records it through Fail.
        const uint32_t want = std::min(kBufferBytes, m_unread);
        static const uint32_t kBytes = 1;
        if (want == 0 || m_file.ReadComponents(m_buffer, want, &kBytes, 1) != want) return false;
        m_unread -= want;
        m_next = 0;
        m_end = want;
        return true;
    }

    tov::File& m_file;
    const bool m_swap;
    // Between successful reads m_left equals m_unread plus m_end − m_next; each path that takes
    // bytes has to lower it by the same amount.
    uint32_t m_left = 0;    // bytes of the file the fields have not taken
    uint32_t m_unread = 0;  // bytes of the file not yet in the buffer
    // The bytes from m_next up to m_end are the valid part of the buffer. Both start at 0, so the
    // first read refills before it touches the uninitialized array.
    uint32_t m_next = 0;
    uint32_t m_end = 0;
    bool m_good = true;
    uint8_t m_buffer[kBufferBytes];
};

// Standardized in place; older files' leading backslash removed.
KyFixedString PathField(char* text, uint32_t version, const std::string& prefix) {
    // The backslash has to go before the prefix is added, as the strip looks at the start of the
    // text alone. The caller's buffer is changed on the way, and an empty text gives the null name
    // even when there is a prefix.
    if (text[0] == '\0') return KyFixedString();
    tov::FilePath::Standardize(text);
    if (version < kPathsKeepBackslash) KyKFMTool::StripLeadingBackslash(text);
    if (prefix.empty()) return KyFixedString(text);
    return KyFixedString((prefix + text).c_str());
}

KyFixedString Text(const char* text) {
    return text[0] == '\0' ? KyFixedString() : KyFixedString(text);
}

// The text to intern, or null (the null name) for an empty one.
const char* TextOrNull(const char* text) {
    return text[0] == '\0' ? nullptr : text;
}

}  // namespace

// The binary form has no tags: each field is known by its position, and the version decides which
// fields exist. A field read too many or too few shifts everything after it, so every version test
// must match the layout exactly. The order is path prefixes, model, root, defaults, clips with
// their transitions, and layer groups.
uint32_t KyKFMTool::ReadBinary(tov::File& file, uint32_t version) {
    BinaryReader in(file);
    std::string modelPrefix;
    std::string sequencePrefix;
    std::string text;
    // Two texts at a time: a sequence's file and name, a pair's two keys.
    char first[kMaxString + 1];
    char second[kMaxString + 1];
    const bool bigRootIsEmpty = version < kBigLengthsChecked;

    if (version < kNoDefaultPaths) {
        uint8_t hasPaths = 0;
        if (!in.U8(hasPaths)) return KFM_MALFORMED;
        if (hasPaths != 0 && (!in.String(modelPrefix, false, 0) || !in.String(sequencePrefix, false, 0)))
            return KFM_MALFORMED;
    }
    if (!in.Chars(first, true)) return KFM_MALFORMED;
    m_kModelPath = PathField(first, version, modelPrefix);
    m_kFullModelPath = KyFixedString();
    if (!in.Chars(first, bigRootIsEmpty)) return KFM_MALFORMED;
    m_kModelRoot = Text(first);

    if (version >= kDefaults) {
        // Written straight into the shared records, so all transitions of a default kind take
        // these values, including those set earlier.
        if (!in.U32(m_defaultSync.m_uiType) || !in.U32(m_defaultNonSync.m_uiType) ||
            !in.Seconds(m_defaultSync.m_fDuration) || !in.Seconds(m_defaultNonSync.m_fDuration))
            return KFM_MALFORMED;
    }

    uint32_t sequenceCount = 0;
    // id, file name length, index or name length, transition count.
    if (!in.Count(sequenceCount, 16)) return KFM_MALFORMED;
    for (uint32_t s = 0; s < sequenceCount; ++s) {
        uint32_t id = 0;
        if (!in.U32(id)) return KFM_MALFORMED;
        // Not used, but it has to be read to reach the next field.
        if (version < kNoDiscardedString && !in.String(text, false, 0)) return KFM_MALFORMED;
        if (!in.Chars(first, true)) return KFM_MALFORMED;
        int32_t index = 0;
        second[0] = '\0';
        if (version < kNames) {
            if (!in.I32(index)) return KFM_MALFORMED;
        } else {
            if (!in.Chars(second, true)) return KFM_MALFORMED;
        }
        // The names made where the record keeps them.
        Sequence* sequence = PutSequence(std::unique_ptr<Sequence>(
            new Sequence{id, PathField(first, version, sequencePrefix), index, Text(second), {}}));

        uint32_t transitionCount = 0;
        // The smallest record is a default transition of two fields, destination and type.
        if (!in.Count(transitionCount, 8)) return KFM_MALFORMED;
        for (uint32_t t = 0; t < transitionCount; ++t) {
            uint32_t destination = 0;
            uint32_t type = 0;
            if (!in.U32(destination) || !in.U32(type)) return KFM_MALFORMED;
            // The record of a default kind ends here; no duration, pairs or chain follow it.
            if (type == TRANSITION_DEFAULT_SYNC || type == TRANSITION_DEFAULT_NONSYNC) {
                PutTransition(*sequence, destination, type, 0.0f);
                continue;
            }
            float duration = 0.0f;
            if (!in.Seconds(duration)) return KFM_MALFORMED;
            Transition* transition = PutTransition(*sequence, destination, type, duration);
            uint32_t pairCount = 0;
            // Two empty keys still take two 4-byte length prefixes.
            if (!in.Count(pairCount, 8)) return KFM_MALFORMED;
            // The count is bounded by the bytes left.
            transition->m_blendPairs.reserve(pairCount);
            for (uint32_t p = 0; p < pairCount; ++p) {
                if (!in.Chars(first, bigRootIsEmpty) || !in.Chars(second, bigRootIsEmpty)) return KFM_MALFORMED;
                transition->m_blendPairs.push_back({TextOrNull(first), TextOrNull(second)});
            }
            uint32_t chainCount = 0;
            if (!in.Count(chainCount, 8)) return KFM_MALFORMED;
            // The zero test keeps the decrement from wrapping. A stored count of 3 in such a file
            // yields two chain entries.
            if (version < kFullChains && chainCount != 0) {
                // Older files led their chain with a record nothing used.
                uint32_t unusedID = 0;
                float unusedDuration = 0.0f;
                if (!in.U32(unusedID) || !in.F32(unusedDuration)) return KFM_MALFORMED;
                --chainCount;
            }
            for (uint32_t c = 0; c < chainCount; ++c) {
                ChainEntry entry;
                if (!in.U32(entry.m_uiSequenceID) || !in.F32(entry.m_fDuration)) return KFM_MALFORMED;
                // −1.0 keeps its meaning; other durations are seconds.
                if (!std::isfinite(entry.m_fDuration)) return KFM_MALFORMED;
                // −0.5 becomes 0, while exactly −1.0 stays as "until end". This is why the field
                // is read with F32 and not Seconds.
                if (entry.m_fDuration < 0.0f && entry.m_fDuration != -1.0f) entry.m_fDuration = 0.0f;
                transition->m_chain.push_back(entry);
            }
        }
    }

    uint32_t groupCount = 0;
    // id, name length, layer count.
    if (!in.Count(groupCount, 12)) return KFM_MALFORMED;
    const uint32_t layerBytes = 20 + (version >= kSyncIDs ? 4 : 0) + (version >= kLastBinary ? 1 : 0);
    for (uint32_t g = 0; g < groupCount; ++g) {
        uint32_t groupID = 0;
        if (!in.U32(groupID) || !in.Chars(first, bigRootIsEmpty)) return KFM_MALFORMED;
        AddLayerGroup(groupID, Text(first));
        uint32_t layerCount = 0;
        if (!in.Count(layerCount, layerBytes)) return KFM_MALFORMED;
        // Cannot be null, as the group was added just above.
        LayerGroup* group = GetLayerGroup(groupID);
        for (uint32_t l = 0; l < layerCount; ++l) {
            Layer layer;
            if (!in.U32(layer.m_uiSequenceID) || !in.I32(layer.m_iPriority) || !in.F32(layer.m_fWeight) ||
                !in.Seconds(layer.m_fEaseInTime) || !in.Seconds(layer.m_fEaseOutTime))
                return KFM_MALFORMED;
            // Unlike the ease times, a weight may be negative; it only has to be finite.
            if (!std::isfinite(layer.m_fWeight)) return KFM_MALFORMED;
            // In older files the layer keeps the default its type gives it.
            if (version >= kSyncIDs && !in.I32(layer.m_iSynchronizeSequenceID)) return KFM_MALFORMED;
            if (version >= kLastBinary && !in.U8(layer.m_ucFlag)) return KFM_MALFORMED;
            group->m_layers.push_back(layer);
        }
    }
    return KFM_SUCCESS;
}
