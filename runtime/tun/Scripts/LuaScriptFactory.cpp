// The Lua script factory: reading, require scanning, caching and the load
// steps of one script request.
#include "runtime/tun/Scripts/LuaScriptFactory.h"

#include <cstring>

#include "runtime/tun/Models/ModelTraits.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"

// Loads a Lua script together with the modules it requires, and caches both the scripts and the
// finished answers. LoadAsset is called repeatedly for one request: the first call reads the main
// script, takes required modules from the cache and queues the unknown ones. LocateNext then asks
// the locator for one module at a time, HandleAssetLocatorResponse reads the file and feeds it
// back through AddScript, and a later LoadAsset call asks for the next module or finishes. The
// factory's lock guards the caches and the progress of active loads, but location requests go out
// without it.
TOV_IMPLEMENT_CLASS(tun::IScriptFactory, tov::BaseAssetFactory)
TOV_IMPLEMENT_CLASS(tun::LuaScriptFactory, tun::IScriptFactory)

namespace tun {

// Load stages.
constexpr int32_t kScriptStageLocating = 1;
constexpr int32_t kScriptStageRead = 2;

// The state of one script load between its steps.
class LuaScriptLoadData : public tov::IAssetResponseData {
    // Shared by the pending-load table, m_active and the LoadAsset call at work on it, so it lives
    // until the last of them lets go.
    TOV_DECLARE_CLASS(LuaScriptLoadData, 0xE0010026)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    tov::SmartPointer<ScriptFactoryResponse> answer;
    tov::AssetFactoryManager* manager = nullptr;  // the one that called LoadAsset
    // Starts as read, so a load that queues nothing can finish in its first call. AddScript moves
    // it to locating when it queues a module, and the locator's answer moves it back once both
    // lists below are empty.
    int32_t stage = kScriptStageRead;
    TextList queue;        // URNs of required modules still to be located, in order
    TextList outstanding;  // URNs asked of the locator and not answered
    std::vector<ScriptEntry, tov::StdAllocator<ScriptEntry>> scripts;  // read so far
    // Set and cleared together with the entry in outstanding, which therefore holds at most one
    // URN at a time.
    bool asking = false;  // a location request of this load is outstanding
};

}  // namespace tun

TOV_IMPLEMENT_CLASS(tun::LuaScriptLoadData, tov::IAssetResponseData)

namespace tun {

namespace {

// Seventeen characters; sizeof also counts the terminating null, hence the "- 1" where the prefix
// is stripped. "urn:lua-behavior:util" gives the module name "util", while a URN without the
// prefix, or with nothing after it, is used whole.
constexpr const char kScriptURNPrefix[] = "urn:lua-behavior:";

bool ContainsText(const TextList& list, const tov::utf8string& text) {
    for (const tov::utf8string& entry : list) {
        if (entry == text) return true;
    }
    return false;
}

void RemoveText(TextList& list, const tov::utf8string& text) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == text) {
            list.erase(it);
            return;
        }
    }
}

// Compares module names, whereas the queue and outstanding lists hold URNs; AddScript has to check
// both forms.
bool HasScript(const LuaScriptLoadData& data, const tov::utf8string& moduleName) {
    for (const ScriptEntry& entry : data.scripts) {
        if (entry.moduleName == moduleName) return true;
    }
    return false;
}

// The quoted name after `word` in one line, or empty.
tov::utf8string QuotedAfter(std::string_view line, std::string_view word) {
    // For the line local m = require("util") the rest is ("util"), which has no single quote, so
    // double quotes are tried: open is 1, close is 6, and the four characters from 2 on are
    // "util". A quote that is never closed gives an empty name.
    const size_t at = line.find(word);
    if (at == std::string_view::npos) return tov::utf8string();
    const std::string_view rest = line.substr(at + word.size());
    char quote = '\'';
    size_t open = rest.find(quote);
    if (open == std::string_view::npos) {
        quote = '"';
        open = rest.find(quote);
        if (open == std::string_view::npos) return tov::utf8string();
    }
    const size_t close = rest.find(quote, open + 1);
    if (close == std::string_view::npos) return tov::utf8string();
    return tov::utf8string(rest.substr(open + 1, close - open - 1));
}

}  // namespace

// Orders by all four fields, so requests for one URN that differ in module, category or path each
// keep their own cached answer.
bool LuaScriptFactory::ResponseKey::operator<(const ResponseKey& other) const {
    if (urn != other.urn) return urn < other.urn;
    if (moduleName != other.moduleName) return moduleName < other.moduleName;
    if (category != other.category) return category < other.category;
    return location < other.location;
}

LuaScriptFactory::LuaScriptFactory() {
    // The same category goes out with each location request, which is what brings the locator's
    // answers back to this object.
    tov::AssetFactoryManager::RegisterLocatorResponseHandler(kOwnCategory, this);
}

// Whether or not it was ever registered as a factory (a refused registration
// releases it at once), no locator answer may reach it once it is gone.
LuaScriptFactory::~LuaScriptFactory() {
    tov::AssetFactoryManager::UnregisterLocatorResponseHandler(this);
}

uint32_t LuaScriptFactory::GetScriptType() const {
    return BehaviorType_Lua;
}

// A textual scan, not a Lua parse: a line yields at most one name, and dofile is tried only when
// require gave none. Repeated names are kept here, as AddScript drops them.
void LuaScriptFactory::ParseRequires(const tov::utf8string& text, TextList& names) {
    const std::string_view all(text.data(), text.size());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        // May step past the end of the text, which ends the loop. With "\r\n" line ends, the "\n"
        // leaves an empty line that is skipped.
        start = end + 1;
        if (line.empty()) continue;
        tov::utf8string name = QuotedAfter(line, "require");
        if (name.empty()) name = QuotedAfter(line, "dofile");
        if (!name.empty()) names.push_back(std::move(name));
    }
}

// Fills entry.text from entry.path. The text is sized before the read because the file is read
// straight into it, and the file object is deleted on each way out.
int32_t LuaScriptFactory::ReadScript(ScriptEntry& entry) {
    tov::File* file = tov::File::GetFile(entry.path.c_str(), tov::kFileReadBinary, 0x8000, false);
    if (file == nullptr) return ScriptRead_NoFile;
    const uint32_t size = file->GetSize();
    if (size == 0) {
        delete file;
        return ScriptRead_Empty;
    }
    entry.text.resize(size);
    const uint32_t read = file->Read(entry.text.data(), size);
    delete file;
    // A short read is a file that could not be read, never a shorter script.
    if (read != size) {
        entry.text = tov::utf8string();
        return ScriptRead_NoFile;
    }
    return ScriptRead_Loaded;
}

void LuaScriptFactory::RequestLocate(tov::AssetFactoryManager* manager,
                                     const tov::utf8string& urn) {
    if (manager != nullptr) manager->RequestLocate(urn, kOwnCategory);
}

// Under the lock.
void LuaScriptFactory::AddScript(const ScriptEntry& entry, LuaScriptLoadData& data) {
    // Names still to be looked at. It is a copy of the cached list, because the loop appends the
    // requirements of further modules to it.
    TextList pending;
    auto cached = m_scripts.find(entry.moduleName);
    if (cached == m_scripts.end()) {
        CachedScript fresh{entry, {}};
        ParseRequires(entry.text, fresh.required);
        // Copied before fresh is moved into the cache, which would leave its list unusable.
        pending = fresh.required;
        m_scripts.emplace(entry.moduleName, std::move(fresh));
    } else {
        pending = cached->second.required;
    }
    // A work list rather than recursion: a long chain of cached modules
    // costs no stack, and a module already taken ends a cycle.
    for (size_t next = 0; next < pending.size(); ++next) {
        // Copied, not referenced: the insert below can reallocate pending.
        const tov::utf8string name = pending[next];
        const tov::utf8string urn = MakeScriptURN(name);
        // Keeps a module from being added or asked for twice in one load, whether it is already
        // read, queued or asked of the locator.
        if (HasScript(data, name) || ContainsText(data.queue, urn) ||
            ContainsText(data.outstanding, urn)) {
            continue;
        }
        // If the main script requires a, and a is cached and requires b, then a's entry is added
        // at once and b joins the work list. If b is not cached, its URN is queued and the load
        // goes on to locating.
        auto known = m_scripts.find(name);
        if (known != m_scripts.end()) {
            data.scripts.push_back(known->second.entry);
            pending.insert(pending.end(), known->second.required.begin(),
                           known->second.required.end());
        } else {
            data.stage = kScriptStageLocating;
            data.queue.push_back(urn);
        }
    }
}

int32_t LuaScriptFactory::LoadAsset(tov::AssetFactoryManager* manager,
                                    tov::AssetLoadRequest* request,
                                    tov::SmartPointer<tov::AssetLoadResponse>* response) {
    *response = nullptr;
    auto* scriptRequest = tov::QueryInterfaceAs<ScriptFactoryRequest>(request);
    if (scriptRequest == nullptr) return tov::kAssetLoadWait;
    const ResponseKey key{request->GetURN(), scriptRequest->GetModuleName(),
                          request->GetResponseCategory().GetValue(), request->GetPath()};
    tov::IAssetResponseData* found = nullptr;
    {
        // Held only for the lookup; it is released before the pending-load table is asked.
        tov::ScopedLock hold(GetLock());
        // A finished answer is handed out again before any reservation is
        // made, so that no reservation outlives the call.
        if (!scriptRequest->IsReload()) {
            auto cached = m_responses.find(key);
            if (cached != m_responses.end()) {
                *response = cached->second.Get();
                return tov::kAssetLoadDone;
            }
        }
    }
    const int32_t status = FindPendingLoad(request, &found);
    if (status != tov::kAssetLoadProgress) return status;
    // Progress without data means that this request has no load under way yet. Otherwise the data
    // is what StartLoad stored with SetPendingLoad, which is why the cast below holds.
    if (found == nullptr) return StartLoad(scriptRequest, manager, response);

    tov::SmartPointer<LuaScriptLoadData> data(static_cast<LuaScriptLoadData*>(found));
    {
        tov::ScopedLock hold(GetLock());
        // The locator's answer changes the stage under this lock, and Finish expects the lock to
        // be held.
        if (data->stage != kScriptStageLocating) return Finish(scriptRequest, *data, response);
    }
    // The answer handler never asks for the next module itself, so a load advances only when
    // LoadAsset is called again. Wait means that a request is still unanswered.
    return LocateNext(*data) ? tov::kAssetLoadProgress : tov::kAssetLoadWait;
}

bool LuaScriptFactory::LocateNext(LuaScriptLoadData& data) {
    tov::utf8string locate;
    {
        tov::ScopedLock hold(GetLock());
        if (data.asking || data.queue.empty()) return false;
        locate = data.queue.front();
        data.queue.erase(data.queue.begin());
        // Recorded before the request goes out, since the answer is matched against this list and
        // would be ignored if the URN were missing.
        data.outstanding.push_back(locate);
        data.asking = true;
    }
    // Outside the lock: locating takes the asset factory manager's locks.
    RequestLocate(data.manager, locate);
    return true;
}

int32_t LuaScriptFactory::StartLoad(ScriptFactoryRequest* request,
                                    tov::AssetFactoryManager* manager,
                                    tov::SmartPointer<tov::AssetLoadResponse>* response) {
    tov::SmartPointer<LuaScriptLoadData> data(new LuaScriptLoadData());
    data->manager = manager;
    data->answer = new ScriptFactoryResponse(request->GetURN(), request->GetResponseCategory(),
                                             tov::kAssetLoadLoaded, request->GetPath(),
                                             request->GetModuleName(), request->IsReload());
    ScriptEntry main{request->GetModuleName(), request->GetPath(), tov::utf8string()};
    const int32_t read = ReadScript(main);
    if (read != ScriptRead_Loaded) {
        TOV_LOG(tov::kLogErr2, "script %s: cannot read %s", request->GetModuleName().c_str(),
                request->GetPath().c_str());
        // An unreadable main script ends the load with the read result. This answer is not put in
        // m_responses, so a later request reads the file again.
        data->answer->SetResult(read);
        RemovePendingLoad(request);
        *response = data->answer.Get();
        return tov::kAssetLoadDone;
    }
    {
        tov::ScopedLock hold(GetLock());
        // Added before its requirements are followed, so a module that requires the main script
        // back does not queue it again.
        data->scripts.push_back(main);
        AddScript(main, *data);
        if (data->stage != kScriptStageLocating) return Finish(request, *data, response);
        // Must come before the first location request, because answers are delivered only to loads
        // in this list. A load whose modules were all cached has finished above and never enters
        // it.
        m_active.push_back(data);
    }
    SetPendingLoad(request, data);
    LocateNext(*data);
    return tov::kAssetLoadProgress;
}

// Under the lock, once every script is read.
int32_t LuaScriptFactory::Finish(ScriptFactoryRequest* request, LuaScriptLoadData& data,
                                 tov::SmartPointer<tov::AssetLoadResponse>* response) {
    ScriptFactoryResponse& answer = *data.answer;
    for (const ScriptEntry& entry : data.scripts) {
        if (!entry.path.empty()) answer.GetScripts().push_back(entry);
    }
    const ResponseKey key{request->GetURN(), request->GetModuleName(),
                          request->GetResponseCategory().GetValue(), request->GetPath()};
    // A reload replaces the answer that an earlier load left under the same key.
    m_responses.insert_or_assign(key, data.answer);
    // A load finished within StartLoad is not in the list, and the loop then finds nothing.
    // Erasing can drop the list's reference while data is still used below, so the caller must
    // hold its own.
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        if (it->Get() == &data) {
            m_active.erase(it);
            break;
        }
    }
    *response = data.answer.Get();
    RemovePendingLoad(request);
    return tov::kAssetLoadDone;
}

void LuaScriptFactory::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                                  tov::Category) {
    if (response == nullptr) return;
    const tov::utf8string& urn = response->GetURI();
    // The module name is the one the script asked for: require() looks it up
    // by that name whatever the asset is called.
    const tov::utf8string moduleName =
        urn.size() > sizeof(kScriptURNPrefix) - 1 &&
                std::memcmp(urn.data(), kScriptURNPrefix, sizeof(kScriptURNPrefix) - 1) == 0
            ? tov::utf8string(urn.data() + sizeof(kScriptURNPrefix) - 1,
                              urn.size() - (sizeof(kScriptURNPrefix) - 1))
            : urn;
    const tov::AssetLocationMapType& locations = response->GetLocations();
    ScriptEntry entry{moduleName, tov::utf8string(), tov::utf8string()};
    int32_t read = ScriptRead_NotLocated;
    // Several loads may wait for the same module; the file is read once, and its result serves
    // them all.
    bool readTried = false;

    tov::ScopedLock hold(GetLock());
    for (const tov::SmartPointer<LuaScriptLoadData>& data : m_active) {
        if (!ContainsText(data->outstanding, urn)) continue;
        if (!locations.empty() && !readTried) {
            readTried = true;
            // Only the first location is used, even when the locator offers more.
            entry.path = locations.begin()->second.path;
            read = ReadScript(entry);
        }
        if (read == ScriptRead_Loaded) {
            data->scripts.push_back(entry);
            AddScript(entry, *data);
        } else {
            TOV_LOG(tov::kLogErr2, "script %s: required module %s not found",
                    data->answer->GetModuleName().c_str(), moduleName.c_str());
            // A missing module does not stop the load: its remaining modules are still located,
            // and the answer carries this result along with the scripts that were read.
            data->answer->SetResult(ScriptRead_NotLocated);
        }
        data->asking = false;
        RemoveText(data->outstanding, urn);
        // Checked after AddScript, which may have queued modules that the new script requires; the
        // load then stays in the locating stage.
        if (data->outstanding.empty() && data->queue.empty()) data->stage = kScriptStageRead;
    }
}

}  // namespace tun
