// ShaderService: makes the shader files of the content known to the
// renderer's shader system at start-up. It creates the renderer's shader
// parsers and libraries and inserts the libraries into the shader factory,
// asks the asset locator for every asset of its shader asset tags and
// registers each file found with the factory under its file name, then
// asks for the tags each parser declares and has each file found parsed
// into files of the parser's library, and for the tags each library
// declares and hands every file found (and every parsed file) to that
// library to load. It compiles nothing itself. The work is a state machine
// inside OnInit that spends at most its time budget per call, so start-up
// stays responsive while the locator's answers come in.
//
// Main thread only: OnInit runs in the service manager's loop and the
// answers arrive through the message service.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class AssetLocatorResponse;
class IAssetLocatorService;
class MessageService;
}  // namespace tov

class ShaderService : public tov::ISystemService {
    TOV_DECLARE_CLASS(ShaderService, 0x07002006)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2100;
    static constexpr float kDefaultTimeBudget = 0.01f;

    // States of the start-up machine.
    enum State : int32_t {
        kCreate = 0,        // create the libraries and map their tags
        kTagQueries = 1,    // the asset tags asked for, their files registered
        kParserQueries = 2,  // the parsers' tags asked for
        kLibraryQueries = 3,  // the parsed files made, the libraries' tags asked for
        kLoading = 4,       // the files handed to their libraries
        kDone = 5,
    };

    // With createLibraries the service makes the libraries from the
    // factory's creators; otherwise it takes those the factory holds. The
    // parsers always come from the factory's parser registry.
    explicit ShaderService(bool createLibraries = true);
    ~ShaderService() override;
    ShaderService(const ShaderService&) = delete;
    ShaderService& operator=(const ShaderService&) = delete;

    // 0 without an asset locator, a message service or a shader factory.
    int32_t OnPreInit() override;
    // The state machine; 2 once every file found was handed on.
    int32_t OnInit() override;
    int32_t OnTick() override { return tov::kStepComplete; }
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "ShaderService"; }

    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                    const tov::Category& category);

    // Effective only before the tag queries went out.
    void AddAssetTag(const tov::utf8string& tag) { m_assetTags.push_back(tag); }
    const std::vector<tov::utf8string>& GetAssetTags() const { return m_assetTags; }
    void SetTimeBudget(float seconds) { m_timeBudget = seconds; }
    float GetTimeBudget() const { return m_timeBudget; }
    int32_t GetState() const { return m_state; }
    size_t GetLibraryCount() const { return m_libraries.size(); }
    size_t GetParserCount() const { return m_parsers.size(); }
    // "urn:" + tag -> library, of every library's tags.
    const std::map<tov::utf8string, KyShaderLibrary*>& GetLibraryTags() const {
        return m_libraryTags;
    }

private:
    struct FileRequest {
        KyShaderLibrary* library = nullptr;
        KyShaderLibraryParser* parser = nullptr;  // parser requests only
        tov::utf8string path;
    };

    void CreateShaderParsers();
    void CreateShaderLibraries();
    // The first library one of whose tags is the name.
    KyShaderLibrary* FindLibraryByName(const char* name) const;
    void RunParser(const FileRequest& request);
    void BuildTagMaps();
    void RegisterLocatedFiles(tov::AssetLocatorResponse* response);
    bool BudgetUsed() const;

    tov::MessageService* m_messages = nullptr;
    tov::IAssetLocatorService* m_locator = nullptr;
    std::vector<KyPointer<KyShaderLibraryParser>> m_parsers;
    std::vector<KyPointer<KyShaderLibrary>> m_libraries;
    std::map<tov::utf8string, KyShaderLibraryParser*> m_parserTags;
    std::map<tov::utf8string, KyShaderLibrary*> m_libraryTags;
    std::vector<tov::utf8string> m_assetTags;
    int32_t m_state = kCreate;
    tov::Category m_parserReply;
    tov::Category m_libraryReply;
    tov::Category m_tagReply;
    std::deque<FileRequest> m_pendingParserFiles;
    std::deque<FileRequest> m_pendingLibraryFiles;
    std::map<tov::utf8string, KyShaderLibraryParser*>::const_iterator m_parserCursor;
    std::map<tov::utf8string, KyShaderLibrary*>::const_iterator m_libraryCursor;
    float m_timeBudget = kDefaultTimeBudget;
    double m_callStart = 0.0;
    uint32_t m_tagsSent = 0;
    uint32_t m_tagAnswers = 0;
    // Every parser and library query is answered before the files are
    // loaded, so that a late answer is not left queued.
    uint32_t m_parserQueries = 0;
    uint32_t m_parserAnswers = 0;
    uint32_t m_libraryQueries = 0;
    uint32_t m_libraryAnswers = 0;
    bool m_createLibraries;
    bool m_subscribed = false;
};
