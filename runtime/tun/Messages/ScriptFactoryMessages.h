// The script factory's request and response: a script module asked for by
// URN, answered with the text of its file and of every module it requires.
// Neither travels through a stream.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"

namespace tun {

// "urn:lua-behavior:<module>".
tov::utf8string MakeScriptURN(const tov::utf8string& moduleName);

class ScriptFactoryRequest : public tov::AssetLoadRequest {
    TOV_DECLARE_CLASS(ScriptFactoryRequest, 0x2032)
public:
    ScriptFactoryRequest() = default;
    // The third flag asks for a reload.
    ScriptFactoryRequest(const tov::utf8string& urn, const tov::utf8string& moduleName,
                         const tov::Category& responseCategory, const tov::utf8string& path,
                         bool allowBackground, bool priority, bool reload)
        : AssetLoadRequest(urn, responseCategory, path, allowBackground, priority, reload),
          m_moduleName(moduleName) {}

    const tov::utf8string& GetModuleName() const { return m_moduleName; }
    bool IsReload() const { return GetFlag3(); }

private:
    tov::utf8string m_moduleName;
};

// One module's file as read: the bytes as they stand (text or a precompiled
// chunk; they may hold zero bytes), compiled later by the runtime.
struct ScriptEntry {
    tov::utf8string moduleName;  // the name require() knows it by
    tov::utf8string path;        // the file it was read from
    tov::utf8string text;        // the file's bytes; kept, since cached answers are handed out again
};

class ScriptFactoryResponse : public tov::AssetLoadResponse {
    TOV_DECLARE_CLASS(ScriptFactoryResponse, 0x2033)
public:
    using EntryList = std::vector<ScriptEntry, tov::StdAllocator<ScriptEntry>>;

    ScriptFactoryResponse() = default;
    // The flag carries the request's reload flag.
    ScriptFactoryResponse(const tov::utf8string& urn, const tov::Category& responseCategory,
                          int32_t result, const tov::utf8string& location,
                          const tov::utf8string& moduleName, bool reload)
        : AssetLoadResponse(urn, responseCategory, result, location, reload),
          m_moduleName(moduleName) {}

    const tov::utf8string& GetModuleName() const { return m_moduleName; }
    bool IsReload() const { return GetFlag(); }
    // The main module first, then the modules it requires, each once.
    const EntryList& GetScripts() const { return m_scripts; }
    EntryList& GetScripts() { return m_scripts; }

private:
    tov::utf8string m_moduleName;
    EntryList m_scripts;
};

}  // namespace tun
