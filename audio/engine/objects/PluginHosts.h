// The contexts a plug-in is handed at Init: what it may ask about the voice
// or bus it runs in, the stream manager, and media kept in the banks.
//
//   CAuSourceHost        a source plug-in's, made by the plug-in source
//   CAuEffectHostBase    the media cache shared by both effect contexts
//   CAuVoiceEffectHost   an effect on a voice, made by its effect stage
//   CAuBusEffectHost     an effect on a bus or environment, made by the
//                        mix-bus stage
//
// Thread safety: created, called and destroyed on the audio thread (plug-ins
// call them from their Init and Execute); nothing here takes a lock of its
// own, the bank manager's media calls take theirs.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/plugin/AuPlugin.h"

class CAuBankRecord;
class CAuMixBusStage;
class CAuPlaybackInstance;
class CAuPropertyNode;

class CAuSourceHost final : public AU::IAuSourcePluginContext {
public:
    // `instance` may be null (tools drive plug-ins without one).
    explicit CAuSourceHost(CAuPlaybackInstance* instance) : m_instance(instance) {}

    uint16_t QueryLoopCount() override;
    AU::IAuStreamMgr* QueryStreamManager() override;
    AuPlayingID QueryPlayingId() override;
    uint16_t QueryMaxFrames() override { return AU_NUM_SAMPLES_PER_FRAME; }

private:
    CAuPlaybackInstance* m_instance;
};

class CAuEffectHostBase : public AU::IAuEffectPluginContext {
public:
    // `slot` is the effect slot (0-3) that runs the plug-in.
    explicit CAuEffectHostBase(uint32_t slot);
    // Gives back every media it fetched, with the bank reference each holds.
    ~CAuEffectHostBase() override;
    CAuEffectHostBase(const CAuEffectHostBase&) = delete;
    CAuEffectHostBase& operator=(const CAuEffectHostBase&) = delete;

    AU::IAuStreamMgr* QueryStreamManager() override;
    uint16_t QueryMaxFrames() override { return AU_NUM_SAMPLES_PER_FRAME; }
    AURESULT PostRequest(uint32_t, uint32_t) override { return AU_Fail; }
    uint32_t QueryReserved() override { return 0; }
    // A media index is fetched once and kept until the context goes: the
    // plug-in may hold on to the pointer for as long as it runs.
    void FetchPluginMedia(uint32_t mediaIndex, const uint8_t*& data, uint32_t& dataSize) override;

    // Whether a cached media keeps a reference on the bank; the lower engine
    // asks before a bank goes away.
    bool HoldsBank(const CAuBankRecord* bank) const;
    uint32_t Slot() const { return m_slot; }
    uint32_t NumCachedMedia() const { return m_media.Length(); }

protected:
    // The media id the effect keeps for the index; 0xFFFFFFFF for none.
    virtual AuUniqueID LookUpMediaId(uint32_t mediaIndex) = 0;

private:
    struct MediaEntry {
        uint32_t mediaIndex;
        const uint8_t* data;  // inside the bank's payload or a prepared copy
        uint32_t size;
        AuUniqueID mediaId;   // 0xFFFFFFFF when none
        CAuBankRecord* bank;  // one user reference, or null
    };
    static constexpr uint32_t kMediaGrowBy = 3;

    AuArray<MediaEntry> m_media;  // default pool
    uint32_t m_slot;
};

class CAuVoiceEffectHost final : public CAuEffectHostBase {
public:
    CAuVoiceEffectHost(CAuPlaybackInstance* instance, uint32_t slot)
        : CAuEffectHostBase(slot), m_instance(instance) {}

    bool HoldsEffectId() override { return false; }
    AuPlayingID QueryPlayingId() override;
    // A chained item took over the voice.
    void SetInstance(CAuPlaybackInstance* instance) { m_instance = instance; }

private:
    AuUniqueID LookUpMediaId(uint32_t mediaIndex) override;

    CAuPlaybackInstance* m_instance;
};

class CAuBusEffectHost final : public CAuEffectHostBase {
public:
    // `busNode` owns the slot; the stage keeps it referenced while the
    // context lives. `effectId` is 0 when the effect is the one in the bus
    // node's own slot, else the effect (an environment's) looked up by id.
    CAuBusEffectHost(CAuMixBusStage* bus, uint32_t slot, CAuPropertyNode* busNode,
                     AuUniqueID effectId)
        : CAuEffectHostBase(slot), m_bus(bus), m_busNode(busNode), m_effectId(effectId) {}

    bool HoldsEffectId() override { return m_effectId != 0; }
    AuPlayingID QueryPlayingId() override { return 0; }

    CAuMixBusStage* Bus() const { return m_bus; }

private:
    AuUniqueID LookUpMediaId(uint32_t mediaIndex) override;

    CAuMixBusStage* m_bus;
    CAuPropertyNode* m_busNode;
    AuUniqueID m_effectId;
};
