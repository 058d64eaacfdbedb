// KyKFMTool: what an actor file (KFM) says about an actor — the model file
// and its root node, the clips by sequence id, the transition from each clip
// to each other (blend at text keys, morph, cross-fade, a chain through
// other clips), the two default transitions and the layer groups. It reads
// the text form (versions below 1.2.0.0) and the binary form (1.2.0.0 to
// 30.1.0.3, in either byte order) and answers queries; actor managers share
// one tool by reference count. Main thread, or the loading thread while it
// is filled; nothing changes it afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

namespace tov {
class File;
}

class KyKFMTool : public KySharedObject {
public:
    // Result codes of reading and of the add operations.
    enum Result : uint32_t {
        KFM_SUCCESS = 0,
        KFM_UNKNOWN_SOURCE = 2,      // the source sequence id is unknown
        KFM_NO_TRANSITION = 3,       // no transition from the source to the destination
        KFM_WRONG_TYPE = 4,          // not a blend (pairs) or not a chain (entries)
        KFM_EMPTY_BLEND_PAIR = 6,    // both keys of a blend pair empty
        KFM_INVALID_CHAIN = 10,      // the chain would expand past 1,000 sequences
        KFM_UNKNOWN_LAYER_GROUP = 11,
        KFM_MALFORMED = 14,          // a bad text line, a short or damaged binary file, no "b"
        KFM_BAD_HEADER = 15,         // not an actor file, or a version we do not read
        KFM_SWAP_REFUSED = 16,       // the byte order differs and swapping is refused
    };

    enum TransitionType : uint32_t {
        TRANSITION_BLEND = 0,
        TRANSITION_MORPH = 1,
        TRANSITION_CROSSFADE = 2,
        TRANSITION_CHAIN = 3,
        TRANSITION_DEFAULT_SYNC = 4,
        TRANSITION_DEFAULT_NONSYNC = 5,
        TRANSITION_NOT_DEFAULT = 6,
    };

    static constexpr uint32_t INVALID_ID = 0xFFFFFFFE;
    // Chains expand through other chains; past this many sequences a chain
    // is invalid (it would otherwise never end when it contains itself).
    static constexpr uint32_t MAX_CHAIN_SEQUENCES = 1000;

    struct BlendPair {
        KyFixedString m_kStartKey;   // text key in the source; empty = now
        KyFixedString m_kTargetKey;  // text key in the destination; empty = "start"
    };
    struct ChainEntry {
        uint32_t m_uiSequenceID = INVALID_ID;
        float m_fDuration = -1.0f;  // −1.0: until the sequence's "end" key
    };
    struct Transition {
        uint32_t m_uiType = TRANSITION_BLEND;
        float m_fDuration = 0.0f;  // seconds
        std::vector<BlendPair> m_blendPairs;
        std::vector<ChainEntry> m_chain;
        // 4 the tool's default sync record, 5 its non-sync one, 6 any other.
        uint32_t m_uiDefaultKind = TRANSITION_NOT_DEFAULT;
        // The default kind for the shared records, else the type.
        uint32_t GetEffectiveType() const {
            return m_uiDefaultKind == TRANSITION_NOT_DEFAULT ? m_uiType : m_uiDefaultKind;
        }
    };
    struct Sequence {
        uint32_t m_uiID = INVALID_ID;
        KyFixedString m_kFilename;
        int32_t m_iAnimIndex = 0;  // the clip's index in its file (files before 2.5.0.0)
        KyFixedString m_kName;     // the clip's name (files from 2.5.0.0)
        // Destination id → record; default records are the tool's, not owned.
        std::map<uint32_t, Transition*> m_transitions;
    };
    struct Layer {
        uint32_t m_uiSequenceID = INVALID_ID;
        int32_t m_iPriority = 0;
        float m_fWeight = 1.0f;
        float m_fEaseInTime = 0.0f;
        float m_fEaseOutTime = 0.0f;
        int32_t m_iSynchronizeSequenceID = -2;  // −2 none
        uint8_t m_ucFlag = 0;                   // stored; nothing reads it
    };
    struct LayerGroup {
        uint32_t m_uiID = 0;
        KyFixedString m_kName;
        std::vector<Layer> m_layers;
    };

    explicit KyKFMTool(const char* basePath = nullptr);
    ~KyKFMTool() override;

    // ---- Reading. `filename` (Windows form) gives the base path; the file
    // is open for reading at its start.
    [[nodiscard]] uint32_t ReadFile(tov::File& file, const char* filename);
    [[nodiscard]] uint32_t ReadAscii(tov::File& file, uint32_t version);
    [[nodiscard]] uint32_t ReadBinary(tov::File& file, uint32_t version);
    // Packs "a.b.c.d" (missing parts 0); false for anything else, for a
    // part past 255 and for more than 15 characters.
    static bool ParseVersion(const char* text, uint32_t& version);
    // The program never refuses; a test does, to see the refusal.
    void SetRefuseByteSwapping(bool refuse) { m_bRefuseByteSwapping = refuse; }

    // ---- Building.
    uint32_t AddSequence(uint32_t id, const KyFixedString& filename, int32_t animIndex);
    uint32_t SetTransition(uint32_t sourceID, uint32_t destinationID, uint32_t type, float duration);
    uint32_t AddBlendPair(uint32_t sourceID, uint32_t destinationID, const KyFixedString& startKey,
                          const KyFixedString& targetKey);
    uint32_t AddChainSequence(uint32_t sourceID, uint32_t destinationID, uint32_t sequenceID, float duration);
    uint32_t AddLayerGroup(uint32_t id, const KyFixedString& name);
    uint32_t AddLayer(uint32_t groupID, uint32_t sequenceID, int32_t priority, float weight, float easeInTime,
                      float easeOutTime, int32_t synchronizeSequenceID);
    // Chains whose entry durations are −1.0 wait 0 where the hop is a blend
    // of one pair that starts at "end" (the text form's rule).
    void ResolveDefaultChainDurations();
    // The sequences a chain plays, expanded through the chains it passes,
    // the destination last; stops once more than 1,000 are listed.
    void ExpandChain(uint32_t sourceID, uint32_t destinationID, std::vector<uint32_t>& expanded,
                     uint32_t depth = 0) const;
    bool IsValidChain(uint32_t sourceID, uint32_t destinationID) const;

    // ---- Queries.
    Transition* GetTransition(uint32_t sourceID, uint32_t destinationID) const;
    uint32_t HasTransition(uint32_t sourceID, uint32_t destinationID, bool& has) const;
    Sequence* GetSequence(uint32_t id) const;
    // Every sequence id in ascending order.
    std::vector<uint32_t> GetSequenceIDs() const;
    KyFixedString GetFullSequenceFilename(uint32_t id) const;
    KyFixedString GetFullModelPath();
    LayerGroup* GetLayerGroup(uint32_t id) const;
    const std::map<uint32_t, std::unique_ptr<LayerGroup>>& GetLayerGroups() const { return m_layerGroups; }

    const KyFixedString& GetBasePath() const { return m_kBasePath; }
    void SetBasePath(const KyFixedString& path) { m_kBasePath = path; m_kFullModelPath = KyFixedString(); }
    const KyFixedString& GetModelPath() const { return m_kModelPath; }
    void SetModelPath(const KyFixedString& path) { m_kModelPath = path; m_kFullModelPath = KyFixedString(); }
    const KyFixedString& GetModelRoot() const { return m_kModelRoot; }
    void SetModelRoot(const KyFixedString& root) { m_kModelRoot = root; }
    Transition& GetDefaultSyncTransition() { return m_defaultSync; }
    Transition& GetDefaultNonSyncTransition() { return m_defaultNonSync; }
    const std::map<uint32_t, std::unique_ptr<Sequence>>& GetSequences() const { return m_sequences; }

    // Removes one leading backslash, or a leading "\\" not followed by a
    // further backslash (older files' paths).
    static void StripLeadingBackslash(char* path);
    static bool IsRelativePath(const char* path);

private:
    // The sequence in its id's place, replacing (and freeing the transitions
    // of) one of the same id.
    Sequence* PutSequence(std::unique_ptr<Sequence> sequence);
    // A record for the type (the shared one for the default types) from the
    // source to the destination, replacing (and freeing) one there.
    Transition* PutTransition(Sequence& source, uint32_t destinationID, uint32_t type, float duration);
    void FreeTransition(Transition* transition) const;
    KyFixedString JoinToBase(const KyFixedString& path) const;

    KyFixedString m_kBasePath;
    KyFixedString m_kFullModelPath;
    KyFixedString m_kModelPath;
    KyFixedString m_kModelRoot;
    std::map<uint32_t, std::unique_ptr<Sequence>> m_sequences;
    std::map<uint32_t, std::unique_ptr<LayerGroup>> m_layerGroups;
    Transition m_defaultSync;
    Transition m_defaultNonSync;
    bool m_bRefuseByteSwapping = false;
};
