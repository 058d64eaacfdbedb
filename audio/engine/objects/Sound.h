// Leaf nodes and sounds. A leaf (sound, motion node, music track) holds a
// loop count and hands every action and notification to its own playback
// instances instead of to children. A sound owns one source description and
// creates the instances of its plays.
//
// Thread safety: the audio thread and the bank thread under the engine's
// global lock.
#pragma once

#include <cstdint>

#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/SourceDescriptor.h"

class AuItemCursor;
class CAuPlaybackInstance;
struct AuInstanceCreateInfo;

class CAuLeafNode : public CAuActorNode {
public:
    explicit CAuLeafNode(AuUniqueID id);

    // 0 loops forever, 1 plays once, n plays n times.
    int16_t LoopCount() const { return m_loopCount; }
    void SetLoopCount(int16_t count) { m_loopCount = count; }
    // The loop count plus a draw from the loop range, never below 0.
    uint16_t EffectiveLoopCount() const;

    // The node's instances, newest first, linked through nextOfNode.
    void AddInstance(CAuPlaybackInstance* instance);
    void RemoveInstance(CAuPlaybackInstance* instance);
    CAuPlaybackInstance* FirstInstance() const { return m_pInstances; }
    // The instance of one play request, in the default pool; null without
    // memory. Kinds with instances of their own override it.
    virtual CAuPlaybackInstance* CreateInstance(const AuInstanceCreateInfo& info);

    // Seeks every instance of the object (all for AU_INVALID_GAME_OBJECT)
    // and playing id: a relative value is clamped to 0..1, a negative time
    // to 0.
    void Seek(const AuActionRecord& record, AuGameObjectID gameObject);

protected:
    // ExecuteAction and its Except form for a leaf with instances of its
    // own; a seek reaches them only when the leaf's kind can seek.
    AURESULT ExecuteOnInstances(AuActionRecord& record, bool seekable);
    AURESULT ExecuteOnInstancesExcept(AuActionRecord& record, bool seekable);

    // The loop block that ends a new leaf's item: loop count, then loop
    // range. AU_BankReadShort when it runs past the item.
    AURESULT ReadLoopBlock(AuItemCursor& cursor);

    void ActOnInstances(const AuActionRecord& record) override;
    void NotifyInstances(const AuNotificationRecord& record) override;
    AURESULT PlayInstancesToEnd(AuGameObjectID gameObject, AuUniqueID nodeId,
                                AuPlayingID playingID) override;
    void ModifyInstances(float ratio, AuGameObjectID gameObject, const AuModifierKey& key,
                         bool perObject) override;
    void PositionInstances(float value, uint32_t kind, AuGameObjectID gameObject,
                           const AuArray<AuGameObjectID>* exceptions) override;
    void VisitInstances(AuInstanceFunction function, AuGameObjectID gameObject,
                        void* userData) override;
    void RecalcInstances() override;
    void BypassInstances(uint32_t bits, uint32_t mask, AuGameObjectID gameObject,
                         const AuArray<AuGameObjectID>* exceptions) override;
    void UpdateInstancesFx(uint32_t slot) override;

protected:
    int16_t m_loopCount = 1;

private:
    CAuPlaybackInstance* m_pInstances = nullptr;
};

// Where a sound's samples come from; the voice source reads it later.
struct AuSourceDescription {
    uint32_t pluginId = 0;    // the codec or source plug-in
    uint32_t streamType = 0;  // 0 in memory, 1 streamed, 2 prefetched
    AuUniqueID sourceId = 0;
    AuUniqueID fileId = 0;
    uint32_t inMemoryOffset = 0;
    uint32_t inMemorySize = 0;
    bool isLanguageSpecific = false;
};

// The source description block of an item (sounds, motion nodes, tracks):
// AU_BankReadShort when it runs past the item, AU_Fail for a kind of source
// the engine does not play.
AURESULT AuReadSourceDescription(AuItemCursor& cursor, AuSourceDescription& source);
// The voice's view of a source block.
void AuDescribeSource(const AuSourceDescription& source, CAuSourceDescriptor& descriptor);

class CAuSound : public CAuLeafNode {
public:
    // With one reference, in the node table; null without memory.
    static CAuSound* Create(AuUniqueID id);

    AuNodeType NodeType() const override { return AuNodeSound; }
    uint32_t NodeCategory() const override { return 4; }

    AURESULT ExecuteAction(AuActionRecord& record) override;
    AURESULT ExecuteActionExcept(AuActionRecord& record) override;

    const AuSourceDescription& Source() const { return m_source; }
    // Also the description the voices read.
    void SetSource(const AuSourceDescription& source);
    // Prepares (or lets go of) the media of the source description.
    AURESULT PrepareData() override { return m_descriptor.PrepareData(); }
    void UnPrepareData() override { m_descriptor.UnprepareData(); }

    // The body of a sound item after its id: the source block, the node's
    // base block, then (for a new sound) loop count and loop range.
    // AU_BankReadShort when a block runs past the item.
    AURESULT SetInitialValues(AuItemCursor& cursor, bool alreadyExists, bool feedbackData);

    explicit CAuSound(AuUniqueID id) : CAuLeafNode(id) {}

    // Its instances read their samples through the sound's description.
    CAuPlaybackInstance* CreateInstance(const AuInstanceCreateInfo& info) override;
    const CAuSourceDescriptor& Descriptor() const { return m_descriptor; }

private:
    AuSourceDescription m_source;
    CAuSourceDescriptor m_descriptor;  // what the voice's source reads, from m_source
};

// Lets the bank manager read sound items.
void AuInstallSoundReader();
