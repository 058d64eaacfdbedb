// The factories of effect and source plug-ins, codecs and motion devices, keyed by
// (plug-in id << 16) + (company id << 4) + type, and the two allocators that
// plug-ins live in.
//
// Thread safety: the game registers before playback starts; creation runs on
// the audio thread or under the engine's global lock. The tables take no lock.
#pragma once

#include "audio/engine/core/AuArray.h"
#include "audio/engine/plugin/AuCodec.h"
#include "audio/engine/plugin/AuPlugin.h"

// Allocates from one engine pool; the pool id is -1 until the engine has
// created that pool.
class CAuPluginAllocator : public AU::IAuPluginMemAlloc {
public:
    void* Malloc(size_t size) override;
    void Free(void* memory) override;

    void SetPoolId(AuMemPoolId poolId) { m_poolId = poolId; }
    AuMemPoolId GetPoolId() const { return m_poolId; }

    // Plug-ins, their parameter objects and motion devices: the default pool.
    static CAuPluginAllocator& Default();
    // The lower-engine pool.
    static CAuPluginAllocator& LowerEngine();

private:
    AuMemPoolId m_poolId = AU_INVALID_POOL_ID;
};

class CAuPluginRegistry {
public:
    struct PluginEntry {
        AuPluginID key;
        AU::AuCreatePluginCallback createPlugin;
        AU::AuCreateParamCallback createParams;  // may be null
    };
    struct CodecEntry {
        AuPluginID key;
        AU::AuCreateFileSourceCallback createFileSource;  // streamed media
        AU::AuCreateBankSourceCallback createBankSource;  // media in memory
    };

    struct MotionDeviceEntry {
        AuPluginID key;
        AU::AuCreateMotionDeviceCallback createDevice;
    };

    // The registry of the process.
    static CAuPluginRegistry& Get();

    // RegisterPlugin and RegisterCodec of the engine's interface: the type's
    // low 4 bits go into the key. AU_InvalidParameter for a null factory (the
    // parameter factory may be null), AU_Fail for a key already registered or
    // when the table cannot grow.
    AURESULT RegisterPlugin(uint32_t type, uint32_t companyId, uint32_t pluginId,
                            AU::AuCreatePluginCallback createPlugin,
                            AU::AuCreateParamCallback createParams);
    AURESULT RegisterCodec(uint32_t companyId, uint32_t pluginId,
                           AU::AuCreateFileSourceCallback createFileSource,
                           AU::AuCreateBankSourceCallback createBankSource);

    // A key already registered, or a null factory, is passed over.
    void RegisterMotionDevice(uint32_t companyId, uint32_t deviceId,
                              AU::AuCreateMotionDeviceCallback createDevice);

    // Replaces the factories of a key already present, else appends; null
    // when the table cannot grow.
    PluginEntry* AddPlugin(AuPluginID key, AU::AuCreatePluginCallback createPlugin,
                           AU::AuCreateParamCallback createParams);
    CodecEntry* AddCodec(AuPluginID key, AU::AuCreateFileSourceCallback createFileSource,
                         AU::AuCreateBankSourceCallback createBankSource);

    // AU_Fail when the key is unknown or the factory answers null.
    AURESULT CreatePlugin(AU::IAuPluginMemAlloc* allocator, AuPluginID key, AU::IAuPlugin*& plugin);
    // AU_Fail for an unknown key; AU_Success with null when the entry has no
    // parameter factory; else whether the factory gave an object.
    AURESULT CreatePluginParams(AU::IAuPluginMemAlloc* allocator, AuPluginID key,
                                AU::IAuPluginParam*& params);
    // The file-source factory when streamed, else the bank-source factory;
    // null for an unknown key.
    IAuSoftwareCodec* CreateCodecSource(CAuPlaybackInstance* context, bool streamed,
                                        AuPluginID key);

    // Creates the device and runs its Init with the default allocator; a
    // device whose Init fails is terminated. AU_Fail with null otherwise.
    AURESULT CreateMotionDevice(uint32_t companyId, uint32_t deviceId, void* deviceData,
                                uint8_t player, AU::IAuMotionDevicePlugin*& device,
                                void* initData);

    const PluginEntry* FindPlugin(AuPluginID key) const;
    const CodecEntry* FindCodec(AuPluginID key) const;
    const MotionDeviceEntry* FindMotionDevice(AuPluginID key) const;

    // Frees the tables; done when the lower engine shuts down. Tables take
    // their storage from the default pool as it is at their first entry.
    void Term();

private:
    AuArray<PluginEntry> m_plugins;
    AuArray<CodecEntry> m_codecs;
    AuArray<MotionDeviceEntry> m_motionDevices;
};
