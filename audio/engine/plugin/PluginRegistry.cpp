// Plug-in and codec factories, looked up by a linear scan in registration order.
#include "audio/engine/plugin/PluginRegistry.h"

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace {
// Keeps three tables of factory callbacks and turns an id into a live plug-in, parameter object,
// codec or motion device. The register calls pack company, id and type into one key, refuse null
// factories and repeated keys, and store an entry. The create calls scan for the key and call the
// factory they find, so registration has to come first. The tables take their storage from the
// default pool, which must exist by the first registration, and Term gives that storage up.
constexpr uint32_t kRegistryGrowBy = 5;
}

// The pool id is read at each call, so SetPoolId must have run before the first allocation.
void* CAuPluginAllocator::Malloc(size_t size) {
    return AU::MemoryMgr::Malloc(m_poolId, size);
}

// Memory goes back to whatever pool is set now, so the id must not change while blocks are still
// out.
void CAuPluginAllocator::Free(void* memory) {
    AU::MemoryMgr::Free(m_poolId, memory);
}

CAuPluginAllocator& CAuPluginAllocator::Default() {
    static CAuPluginAllocator allocator;
    return allocator;
}

// A separate instance from Default, with its own pool id; setting one leaves the other as it was.
CAuPluginAllocator& CAuPluginAllocator::LowerEngine() {
    static CAuPluginAllocator allocator;
    return allocator;
}

CAuPluginRegistry& CAuPluginRegistry::Get() {
    static CAuPluginRegistry registry;
    return registry;
}

// The pointer leads into the table itself, so it must not be kept across a later registration or
// Term.
const CAuPluginRegistry::PluginEntry* CAuPluginRegistry::FindPlugin(AuPluginID key) const {
    for (uint32_t i = 0; i < m_plugins.Length(); ++i) {
        if (m_plugins[i].key == key) return &m_plugins[i];
    }
    return nullptr;
}

const CAuPluginRegistry::CodecEntry* CAuPluginRegistry::FindCodec(AuPluginID key) const {
    for (uint32_t i = 0; i < m_codecs.Length(); ++i) {
        if (m_codecs[i].key == key) return &m_codecs[i];
    }
    return nullptr;
}

const CAuPluginRegistry::MotionDeviceEntry* CAuPluginRegistry::FindMotionDevice(
    AuPluginID key) const {
    for (uint32_t i = 0; i < m_motionDevices.Length(); ++i) {
        if (m_motionDevices[i].key == key) return &m_motionDevices[i];
    }
    return nullptr;
}

CAuPluginRegistry::PluginEntry* CAuPluginRegistry::AddPlugin(
    AuPluginID key, AU::AuCreatePluginCallback createPlugin,
    AU::AuCreateParamCallback createParams) {
    // The const_cast only undoes the const that the shared lookup adds; the table is writable
    // here.
    PluginEntry* entry = const_cast<PluginEntry*>(FindPlugin(key));
    // The pool is chosen just while the table holds no storage, since memory taken from one pool
    // cannot be given back to another.
    if (m_plugins.Reserved() == 0) m_plugins.SetPool(g_DefaultPoolId);
    if (entry == nullptr) entry = m_plugins.AddLast(kRegistryGrowBy);
    if (entry == nullptr) return nullptr;
    *entry = PluginEntry{key, createPlugin, createParams};
    return entry;
}

CAuPluginRegistry::CodecEntry* CAuPluginRegistry::AddCodec(
    AuPluginID key, AU::AuCreateFileSourceCallback createFileSource,
    AU::AuCreateBankSourceCallback createBankSource) {
    CodecEntry* entry = const_cast<CodecEntry*>(FindCodec(key));
    if (m_codecs.Reserved() == 0) m_codecs.SetPool(g_DefaultPoolId);
    if (entry == nullptr) entry = m_codecs.AddLast(kRegistryGrowBy);
    if (entry == nullptr) return nullptr;
    *entry = CodecEntry{key, createFileSource, createBankSource};
    return entry;
}

AURESULT CAuPluginRegistry::RegisterPlugin(uint32_t type, uint32_t companyId, uint32_t pluginId,
                                           AU::AuCreatePluginCallback createPlugin,
                                           AU::AuCreateParamCallback createParams) {
    if (createPlugin == nullptr) return AU_InvalidParameter;
    // With the key layout given in the header, plug-in 100 of company 1 with type 3 gives 6553600
    // + 16 + 3 = 6553619.
    AuPluginID key = AU::AuMakePluginKey(pluginId, companyId, type);
    // AddPlugin would overwrite the entry, so the duplicate has to be caught before calling it.
    if (FindPlugin(key) != nullptr) return AU_Fail;
    return AddPlugin(key, createPlugin, createParams) != nullptr ? AU_Success : AU_Fail;
}

AURESULT CAuPluginRegistry::RegisterCodec(uint32_t companyId, uint32_t pluginId,
                                          AU::AuCreateFileSourceCallback createFileSource,
                                          AU::AuCreateBankSourceCallback createBankSource) {
    if (createFileSource == nullptr || createBankSource == nullptr) return AU_InvalidParameter;
    AuPluginID key = AU::AuMakePluginKey(pluginId, companyId, AU::AuPluginTypeCodec);
    if (FindCodec(key) != nullptr) return AU_Fail;
    return AddCodec(key, createFileSource, createBankSource) != nullptr ? AU_Success : AU_Fail;
}

void CAuPluginRegistry::RegisterMotionDevice(uint32_t companyId, uint32_t deviceId,
                                             AU::AuCreateMotionDeviceCallback createDevice) {
    if (createDevice == nullptr) return;
    AuPluginID key = AU::AuMakePluginKey(deviceId, companyId, AU::AuPluginTypeMotionDevice);
    if (FindMotionDevice(key) != nullptr) return;
    if (m_motionDevices.Reserved() == 0) m_motionDevices.SetPool(g_DefaultPoolId);
    MotionDeviceEntry* entry = m_motionDevices.AddLast(kRegistryGrowBy);
    // There is no result to return, so a table that cannot grow leaves the device unregistered,
    // and CreateMotionDevice later answers AU_Fail.
    if (entry != nullptr) *entry = MotionDeviceEntry{key, createDevice};
}

AURESULT CAuPluginRegistry::CreateMotionDevice(uint32_t companyId, uint32_t deviceId,
                                               void* deviceData, uint8_t player,
                                               AU::IAuMotionDevicePlugin*& device,
                                               void* initData) {
    // Cleared first, so that each failing return below leaves the caller with null.
    device = nullptr;
    AuPluginID key = AU::AuMakePluginKey(deviceId, companyId, AU::AuPluginTypeMotionDevice);
    const MotionDeviceEntry* entry = FindMotionDevice(key);
    if (entry == nullptr) return AU_Fail;
    CAuPluginAllocator& allocator = CAuPluginAllocator::Default();
    AU::IAuMotionDevicePlugin* created = entry->createDevice(&allocator);
    if (created == nullptr) return AU_Fail;
    if (created->Init(&allocator, deviceData, player, initData) != AU_Success) {
        // The caller never sees a device whose Init failed, so it has to be ended here, with the
        // allocator its factory was given.
        created->Term(&allocator);
        return AU_Fail;
    }
    device = created;
    return AU_Success;
}

// The new plug-in is handed over without an Init call, unlike a motion device; that step is left
// to the caller.
AURESULT CAuPluginRegistry::CreatePlugin(AU::IAuPluginMemAlloc* allocator, AuPluginID key,
                                         AU::IAuPlugin*& plugin) {
    plugin = nullptr;
    const PluginEntry* entry = FindPlugin(key);
    if (entry == nullptr) return AU_Fail;
    plugin = entry->createPlugin(allocator);
    return plugin != nullptr ? AU_Success : AU_Fail;
}

AURESULT CAuPluginRegistry::CreatePluginParams(AU::IAuPluginMemAlloc* allocator, AuPluginID key,
                                               AU::IAuPluginParam*& params) {
    params = nullptr;
    const PluginEntry* entry = FindPlugin(key);
    if (entry == nullptr) return AU_Fail;
    // Success does not promise an object: callers must also test params for null.
    if (entry->createParams == nullptr) return AU_Success;
    params = entry->createParams(allocator);
    return params != nullptr ? AU_Success : AU_Fail;
}

IAuSoftwareCodec* CAuPluginRegistry::CreateCodecSource(CAuPlaybackInstance* context, bool streamed,
                                                       AuPluginID key) {
    const CodecEntry* entry = FindCodec(key);
    if (entry == nullptr) return nullptr;
    // Neither factory is tested for null. RegisterCodec refuses null ones, and a direct caller of
    // AddCodec must pass two real factories.
    return streamed ? entry->createFileSource(context) : entry->createBankSource(context);
}

void CAuPluginRegistry::Term() {
    m_plugins.Term();
    m_codecs.Term();
    m_motionDevices.Term();
}
