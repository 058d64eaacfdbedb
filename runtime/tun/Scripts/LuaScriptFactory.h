// The asset factory of Lua behaviour scripts: reads a script file, finds the
// modules it requires and has them located and read as well, and answers with
// every file's bytes as they stand, the main module first. The Lua runtime
// compiles them; nothing here runs or rewrites script text.
//
// Threads: the asset loader thread runs LoadAsset and HandleAssetLocatorResponse;
// the factory's lock guards the loads in progress and both caches.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "runtime/tun/Messages/ScriptFactoryMessages.h"
#include "runtime/tun/Scripts/IScriptFactory.h"
#include "runtime/tun/TextList.h"

namespace tov {
class AssetFactoryManager;
}

namespace tun {

class LuaScriptLoadData;

// Answers of ReadScript.
enum ScriptReadResult : int32_t {
    ScriptRead_Loaded = 9,      // tov::kAssetLoadLoaded
    ScriptRead_NoFile = 3,      // the file does not open, or does not read whole
    ScriptRead_Empty = 6,       // the file is empty
    ScriptRead_NotLocated = 8,  // a required module was not located or read
};

class LuaScriptFactory : public IScriptFactory {
    TOV_DECLARE_CLASS(LuaScriptFactory, 0xE0010025)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // Where locator answers for required modules arrive.
    static constexpr tov::Category kOwnCategory{tov::Category::kUsagePrivate, 0xFFF, 0x07F0100A};

    // Registers kOwnCategory for locator answers (main thread); the
    // destructor takes the registration away again.
    LuaScriptFactory();
    ~LuaScriptFactory() override;

    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                    tov::Category category) override;
    // BehaviorType_Lua.
    uint32_t GetScriptType() const override;

    // The names a script's text requires: per line, the first quoted text
    // after "require" (a single-quoted one preferred), else after "dofile".
    // The scan is textual: comments and strings count too.
    static void ParseRequires(const tov::utf8string& text, TextList& names);
    // Reads the whole file into entry.text (nothing on a failure).
    static int32_t ReadScript(ScriptEntry& entry);

protected:
    // Asks for the location of a required module; answers arrive through
    // HandleAssetLocatorResponse. Tests answer by hand.
    virtual void RequestLocate(tov::AssetFactoryManager* manager, const tov::utf8string& urn);

private:
    struct CachedScript {
        ScriptEntry entry;
        TextList required;
    };
    struct ResponseKey {
        tov::utf8string urn;
        tov::utf8string moduleName;
        uint64_t category = 0;
        tov::utf8string location;
        bool operator<(const ResponseKey& other) const;
    };
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;

    int32_t StartLoad(ScriptFactoryRequest* request, tov::AssetFactoryManager* manager,
                      tov::SmartPointer<tov::AssetLoadResponse>* response);
    int32_t Finish(ScriptFactoryRequest* request, LuaScriptLoadData& data,
                   tov::SmartPointer<tov::AssetLoadResponse>* response);
    // Asks for the next queued module unless one is outstanding.
    bool LocateNext(LuaScriptLoadData& data);
    // Caches the script's requires when new and queues what the load lacks.
    void AddScript(const ScriptEntry& entry, LuaScriptLoadData& data);

    Map<tov::utf8string, CachedScript> m_scripts;                            // lock; never replaced
    Map<ResponseKey, tov::SmartPointer<ScriptFactoryResponse>> m_responses;  // lock
    std::vector<tov::SmartPointer<LuaScriptLoadData>,
                tov::StdAllocator<tov::SmartPointer<LuaScriptLoadData>>>
        m_active;  // lock; the loads in progress
};

}  // namespace tun
