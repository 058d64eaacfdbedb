// The random and sequence container: each play picks one child from a
// playlist, at random (weighted or not, keeping the last few picks out, or
// shuffled so that each entry plays once per cycle) or in order (restarting
// or walking back at the end). The choice state is kept per game object or
// once for every object; continuous playback keeps its own copies.
//
// Thread safety: the audio thread and the bank thread under the engine's
// global lock.
#pragma once

#include <cstdint>

#include "audio/engine/objects/ContainerBase.h"

// The container's draws: the C library's range (0..32767) from a generator
// of its own, so that a test can seed it and nothing else moves it.
uint32_t AuContainerRandom();
void AuSeedContainerRandom(uint32_t seed);

// What a selection keeps of the loops of a continuous play.
struct AuLoopRecord {
    int16_t remaining = 1;  // passes left
    bool looping = false;
    bool infinite = false;

    // From a loop count: 0 loops forever, 1 plays once, n plays n times.
    static AuLoopRecord FromLoopCount(uint16_t loopCount);
};

// The playlist of one mode; both kinds answer the same questions.
class CAuPlaylist {
public:
    virtual ~CAuPlaylist() = default;
    virtual uint32_t Count() const = 0;
    virtual AuUniqueID GetID(uint32_t index) const = 0;
    // AU_InsufficientMemory when the list cannot grow.
    virtual AURESULT Add(AuUniqueID id, uint8_t weight) = 0;
    virtual void Remove(AuUniqueID id) = 0;
    virtual void RemoveAll() = 0;
    bool Exists(AuUniqueID id) const;
    bool IndexOf(AuUniqueID id, uint32_t& index) const;
    virtual uint8_t GetWeight(uint32_t index) const = 0;
    virtual void SetWeight(uint32_t index, uint8_t weight) = 0;
    virtual uint32_t TotalWeight() const = 0;
};

class CAuRandomPlaylist final : public CAuPlaylist {
public:
    CAuRandomPlaylist();
    uint32_t Count() const override { return m_entries.Length(); }
    AuUniqueID GetID(uint32_t index) const override { return m_entries[index].id; }
    AURESULT Add(AuUniqueID id, uint8_t weight) override;
    // Every entry of the id.
    void Remove(AuUniqueID id) override;
    void RemoveAll() override { m_entries.Term(); }
    uint8_t GetWeight(uint32_t index) const override { return m_entries[index].weight; }
    void SetWeight(uint32_t index, uint8_t weight) override { m_entries[index].weight = weight; }
    uint32_t TotalWeight() const override;

private:
    struct Entry {
        AuUniqueID id;
        uint8_t weight;
    };
    AuArray<Entry> m_entries;
};

class CAuSequencePlaylist final : public CAuPlaylist {
public:
    CAuSequencePlaylist();
    uint32_t Count() const override { return m_ids.Length(); }
    AuUniqueID GetID(uint32_t index) const override { return m_ids[index]; }
    AURESULT Add(AuUniqueID id, uint8_t weight) override;
    // The first entry of the id.
    void Remove(AuUniqueID id) override;
    void RemoveAll() override { m_ids.Term(); }
    uint8_t GetWeight(uint32_t /*index*/) const override { return 50; }
    void SetWeight(uint32_t /*index*/, uint8_t /*weight*/) override {}
    uint32_t TotalWeight() const override { return 50 * m_ids.Length(); }

private:
    AuArray<AuUniqueID> m_ids;
};

// Where a selection stands; the owner releases it with Destroy.
class CAuPlaylistState {
public:
    virtual ~CAuPlaylistState() = default;
    // A copy in the default pool; null without memory.
    virtual CAuPlaylistState* Clone() const = 0;
    void Destroy();
};

class CAuSequenceState final : public CAuPlaylistState {
public:
    CAuPlaylistState* Clone() const override;
    bool forward = true;
    int16_t index = -1;  // before the first entry
};

class CAuRandomState final : public CAuPlaylistState {
public:
    CAuRandomState();
    // For `count` entries of `totalWeight` in all. AU_InsufficientMemory.
    AURESULT Init(uint32_t count, uint32_t totalWeight, uint16_t avoidRepeatCount);
    CAuPlaylistState* Clone() const override;

    bool IsPlayed(uint32_t index) const { return (m_played[index / 8] >> (index % 8)) & 1; }
    bool IsInHistory(uint32_t index) const { return (m_inHistory[index / 8] >> (index % 8)) & 1; }
    void SetPlayed(uint32_t index, bool on) { SetBit(m_played, index, on); }
    void SetInHistory(uint32_t index, bool on) { SetBit(m_inHistory, index, on); }
    void ClearPlayed();

    uint32_t totalWeight = 0;
    uint32_t remainingWeight = 0;   // of the entries that may be chosen now
    uint16_t selectable = 0;        // how many entries may be chosen now
    uint16_t remainingInCycle = 0;  // not yet played in this cycle
    AuArray<uint16_t> history;      // entry indexes, the oldest first

private:
    static void SetBit(AuArray<uint8_t>& bits, uint32_t index, bool on);
    AuArray<uint8_t> m_played;
    AuArray<uint8_t> m_inHistory;
};

class CAuRandomSequenceContainer : public CAuContainer {
public:
    enum Mode : uint8_t { Random = 0, Sequence = 1 };
    enum RandomMode : uint8_t { Standard = 0, Shuffle = 1 };

    // With one reference, in the node table; null without memory.
    static CAuRandomSequenceContainer* Create(AuUniqueID id, Mode mode = Sequence);
    CAuRandomSequenceContainer(AuUniqueID id, Mode mode);
    // Empties the playlist, releases every choice state.
    ~CAuRandomSequenceContainer() override;
    // AU_InsufficientMemory when the playlist cannot be made.
    AURESULT Init();

    AuNodeType NodeType() const override { return AuNodeRanSeqCntr; }
    // Step mode plays one chosen child with the request (AU_Fail when none
    // can play); continuous mode hands the play to continuous playback.
    AURESULT Play(const AuActionPlayRequest& request) override;
    void ForgetGameObject(AuGameObjectID gameObject) override;
    // Parameter 4, the transition time, is read when asked for.
    AURESULT SetParamFromRtpc(uint32_t paramId, AuGameObjectID gameObject, float newValue,
                              float previousValue,
                              const AuArray<AuGameObjectID>* exceptions) override;
    using CAuPropertyNode::SetParamFromRtpc;

    // The child of one step for the object, with one reference, and its
    // place in the playlist; null when none is loaded or the list is empty.
    CAuAudioNode* SelectStep(AuGameObjectID gameObject, uint16_t& index, AuUniqueID& id);
    // The next child of a continuous play: `slot` is the play's own state
    // (made on first use) and `loops` its loops. Null when the play ends;
    // the child is null too when the chosen id is not loaded (`id` says
    // which).
    CAuAudioNode* SelectContinuous(AuGameObjectID gameObject, uint16_t& index, AuUniqueID& id,
                                   CAuPlaylistState*& slot, AuLoopRecord& loops);
    // Milliseconds, never below 0: the time, a draw between the offsets and
    // a game parameter's seconds.
    float GetTransitionTime(AuGameObjectID gameObject);
    uint8_t GetTransitionMode() const { return m_transitionMode; }
    uint16_t LoopCount() const { return m_loopCount; }

    // Changes of the playlist, the mode and the settings below start every
    // choice over; after the first play they also stop the container.
    AURESULT SetMode(Mode mode);
    Mode GetMode() const { return m_mode; }
    // AU_ElementAlreadyInList for an id already in a random playlist.
    AURESULT AddToPlaylist(AuUniqueID id, uint8_t weight);
    const CAuPlaylist* Playlist() const { return m_playlist; }
    void SetAvoidRepeatCount(uint16_t count);
    void SetRandomMode(RandomMode mode);
    void SetTransitionMode(uint8_t mode);
    void SetResetAtEachPlay(bool reset);
    void SetContinuous(bool continuous);
    void SetGlobalState(bool global);
    void SetReverseAtEnd(bool reverse) { m_reverseAtEnd = reverse; }
    void SetLoopCount(uint16_t count) { m_loopCount = count; }
    void SetTransitionTime(float ms, float offsetMin, float offsetMax);
    bool IsContinuous() const { return m_continuous; }
    bool IsWeighted() const { return m_weighted; }
    // Releases every choice state; once played, also drops the container's
    // pending actions and stops its instances at once.
    void ResetPlaylistStates();

    // The body of an item of type 5 after its id. AU_BankReadShort when it
    // runs past the item; AU_ElementAlreadyInList for a random playlist
    // naming a child twice; else the first refusal.
    AURESULT SetInitialValues(AuItemCursor& cursor);

private:
    struct ObjectState {
        AuGameObjectID gameObject;
        CAuPlaylistState* state;  // owned
    };
    // The object's slot (the global one with global state); null when the
    // table cannot grow.
    CAuPlaylistState** StateSlot(AuGameObjectID gameObject);
    CAuSequenceState* SequenceStateFor(AuGameObjectID gameObject);
    CAuRandomState* RandomStateFor(AuGameObjectID gameObject);
    CAuRandomState* NewRandomState() const;
    bool IsEligible(const CAuRandomState& state, uint32_t index) const;
    uint16_t RandomChoice(CAuRandomState& state, AuLoopRecord* loops, bool& ok);
    AURESULT UpdateHistory(CAuRandomState& state, uint16_t index);
    uint16_t SequenceStep(CAuSequenceState& state, AuLoopRecord* loops, bool& ok);
    static bool NextLoop(AuLoopRecord* loops);
    CAuPlaylist* MakePlaylist(Mode mode) const;
    void ReleaseStates();

    CAuPlaylist* m_playlist = nullptr;
    AuArray<ObjectState> m_objectStates;
    CAuPlaylistState* m_globalState = nullptr;
    float m_transitionTime = 0.0f;
    float m_transitionOffsetMin = 0.0f;
    float m_transitionOffsetMax = 0.0f;
    uint16_t m_loopCount = 1;
    uint16_t m_avoidRepeatCount = 0;
    uint8_t m_transitionMode = 0;
    RandomMode m_randomMode = Standard;
    Mode m_mode;
    bool m_weighted = false;
    bool m_resetAtEachPlay = true;
    bool m_reverseAtEnd = false;
    bool m_continuous = false;
    bool m_globalStateOn = true;
    bool m_hasBeenPlayed = false;
};

// Lets the bank manager read random and sequence container items.
void AuInstallRanSeqContainerReader();
