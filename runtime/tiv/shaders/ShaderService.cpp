// The shader service's start-up machine and the locator's answers.
#include "runtime/tiv/shaders/ShaderService.h"

#include <cstring>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"

// Runs start-up as a resumable state machine: each OnInit call picks up at m_state and returns
// pending when its time budget is spent or answers are outstanding. It sends three rounds of
// locator queries, for the fixed asset tags, the parsers' tags and the libraries' tags, each with
// its own reply category. HandleAssetLocatorResponse counts the answers and, for the last two
// rounds, only queues files, which OnInit later parses or loads. The tag maps and queues hold raw
// pointers into objects kept by m_parsers and m_libraries, so those vectors must outlast them.
// OnPreInit has to succeed before OnInit runs.
TOV_IMPLEMENT_CLASS(ShaderService, tov::ISystemService)

namespace {

const tov::AssetMessageHandler<tov::AssetLocatorResponse, ShaderService> s_locatorAnswer(
    tov::kAssetLocatorResultType, &ShaderService::HandleAssetLocatorResponse);

const char* const kAssetTags[] = {
    "fx-shader",           "fx-shader-compiled",          "fx-shader-d3d10",
    "fx-shader-d3d10-compiled", "fx-shader-d3d11",        "fx-shader-d3d11-compiled",
    "fxl-shader",          "high-level-shading-language", "cg-shader",
    "cgfx-shader",         "kestrion-text-shader",        "kestrion-binary-shader",
    "assembly-vertex-shader", "assembly-pixel-shader",    "fragment-program-object",
    "vertex-program-object", "fragment-program-object-pso", "vertex-program-object-vso",
};

tov::utf8string Urn(const char* tag) { return tov::utf8string("urn:") + tag; }

// The text after the last separator of either kind.
const char* FileNameOf(const char* path) {
    // The result points into the given path, so it lives no longer than that string. For
    // "a/b\c.fx" name moves to "b\c.fx" and then to "c.fx"; a path without a separator comes back
    // whole, and one ending in a separator gives an empty name.
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    return name;
}

}  // namespace

ShaderService::ShaderService(bool createLibraries) : m_createLibraries(createLibraries) {
    m_priority = kPriority;
    for (const char* tag : kAssetTags) m_assetTags.push_back(tag);
    // Both maps are still empty, so these cursors mean that there is nothing to ask for until
    // BuildTagMaps sets them.
    m_parserCursor = m_parserTags.end();
    m_libraryCursor = m_libraryTags.end();
}

ShaderService::~ShaderService() = default;

int32_t ShaderService::OnPreInit() {
    tov::ServiceManager* manager = GetManager();
    if (manager == nullptr) return tov::kStepFailed;
    m_locator = dynamic_cast<tov::IAssetLocatorService*>(
        manager->GetSystemService(tov::kAssetLocatorServiceClassID));
    m_messages = manager->GetSystemServiceAs<tov::MessageService>();
    if (m_locator == nullptr || m_messages == nullptr || KyShaderFactory::GetInstance() == nullptr)
        return tov::kStepFailed;
    // All three rounds are answered through the same handler, so a separate category for each is
    // what tells it which counter and which queue an answer belongs to.
    m_parserReply = tov::AssetLocatorService::MakeResponseCategory();
    m_libraryReply = tov::AssetLocatorService::MakeResponseCategory();
    m_tagReply = tov::AssetLocatorService::MakeResponseCategory();
    m_messages->Subscribe(this, &m_parserReply, 0, false);
    m_messages->Subscribe(this, &m_libraryReply, 0, false);
    m_messages->Subscribe(this, &m_tagReply, 0, false);
    m_subscribed = true;
    return tov::kPreInitSucceeded;
}

int32_t ShaderService::OnShutdown() {
    // The maps and queues go before the vectors, so no raw pointer is left to a parser or library
    // that clearing a vector may release. Clearing a map also invalidates a cursor standing in the
    // middle of it, hence the reset to end().
    m_parserTags.clear();
    m_parserCursor = m_parserTags.end();
    m_libraryTags.clear();
    m_libraryCursor = m_libraryTags.end();
    m_pendingParserFiles.clear();
    m_pendingLibraryFiles.clear();
    m_parsers.clear();
    m_libraries.clear();
    // The flag covers a start-up that failed before subscribing, and makes a second shutdown skip
    // this step.
    if (m_messages != nullptr && m_subscribed) {
        m_messages->Unsubscribe(this, &m_parserReply, false);
        m_messages->Unsubscribe(this, &m_libraryReply, false);
        m_messages->Unsubscribe(this, &m_tagReply, false);
        m_subscribed = false;
    }
    return tov::kStepComplete;
}

bool ShaderService::BudgetUsed() const {
    // Measured from the start of the current OnInit call, not from the start of the state. With
    // the default budget of 0.01, a call begun at 5.00 is used up from about 5.01 on.
    return tov::RealTimeClock::GetPreciseTime() - m_callStart >= m_timeBudget;
}

void ShaderService::CreateShaderParsers() {
    for (uint32_t i = 0; i < KyShaderFactory::GetLibraryParserCount(); ++i) {
        KyShaderFactory::LibraryParserCreateFunction create = KyShaderFactory::GetLibraryParserCreator(i);
        // A missing creator or a null result is skipped, so m_parsers holds no null and
        // BuildTagMaps can dereference its entries unchecked.
        if (KyShaderLibraryParser* parser = create != nullptr ? create() : nullptr) m_parsers.push_back(parser);
    }
}

void ShaderService::CreateShaderLibraries() {
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (!m_createLibraries) {
        // These libraries come from the factory itself, so they are only recorded here and not
        // inserted again.
        for (KyShaderLibrary* library = factory->GetFirstLibrary(); library != nullptr;
             library = factory->GetNextLibrary())
            m_libraries.push_back(library);
        return;
    }
    const char* const noDirectories[] = {""};
    for (uint32_t i = 0; i < KyShaderFactory::GetLibraryCreatorCount(); ++i) {
        KyShaderFactory::LibraryCreateFunction create = KyShaderFactory::GetLibraryCreator(i);
        KyShaderLibrary* library = nullptr;
        // A creator has to both report success and deliver a library; failing either, it is passed
        // over and the remaining creators still run.
        if (create == nullptr ||
            !create(KyRenderer::GetRenderer(), 0, noDirectories, false, library) ||
            library == nullptr)
            continue;
        m_libraries.push_back(library);
        factory->InsertLibrary(library);
    }
}

// Keys carry the "urn:" prefix because the same string is sent as the query and later looked up by
// the answer's URI: a tag "abc" is stored and asked for as "urn:abc".
void ShaderService::BuildTagMaps() {
    // A later parser or library declaring the same tag takes it.
    for (const KyPointer<KyShaderLibraryParser>& parser : m_parsers)
        for (uint32_t i = 0; i < parser->GetTagCount(); ++i)
            if (const char* tag = parser->GetTag(i)) m_parserTags[Urn(tag)] = parser;
    // Taken only after the map is filled: begin() of an empty map equals end(), and the query loop
    // would then send nothing.
    m_parserCursor = m_parserTags.begin();
    for (const KyPointer<KyShaderLibrary>& library : m_libraries)
        for (uint32_t i = 0; i < library->GetTagCount(); ++i)
            if (const char* tag = library->GetTag(i)) m_libraryTags[Urn(tag)] = library;
    m_libraryCursor = m_libraryTags.begin();
}

int32_t ShaderService::OnInit() {
    m_callStart = tov::RealTimeClock::GetPreciseTime();
    const int32_t locator = GetManager()->GetSystemServiceState(tov::kAssetLocatorServiceClassID);
    if (locator == 0) return tov::kStepFailed;
    // States 1 and 2 leave the machine where it is, and the next call tests the locator again
    // before doing any work.
    if (locator == 1 || locator == 2) return tov::kStepPending;

    if (m_state == kCreate) {
        const bool noLibraries = m_createLibraries ? KyShaderFactory::GetLibraryCreatorCount() == 0
                                                   : KyShaderFactory::GetInstance() == nullptr;
        // With neither libraries nor parsers to make, the whole machine is skipped, including the
        // queries for the asset tags.
        if (noLibraries && KyShaderFactory::GetLibraryParserCount() == 0) {
            m_state = kDone;
            return tov::kStepComplete;
        }
        CreateShaderParsers();
        CreateShaderLibraries();
        BuildTagMaps();
        m_state = kTagQueries;
        m_tagsSent = m_tagAnswers = 0;
        if (BudgetUsed()) return tov::kStepPending;
    }
    if (m_state == kTagQueries) {
        const uint32_t tags = static_cast<uint32_t>(m_assetTags.size());
        // Refused queries and real answers share one counter. With the 18 built-in tags, 2
        // refusals and 16 answers reach 18 and let the machine move on.
        if (m_tagsSent == tags && m_tagAnswers >= tags) {
            m_state = kParserQueries;
            return tov::kStepPending;
        }
        while (m_tagsSent < tags) {
            // A locator that refuses the query (no asset web to look in)
            // will never answer it: it counts as answered with nothing.
            if (!m_locator->Locate(Urn(m_assetTags[m_tagsSent].c_str()), m_tagReply, 0)) ++m_tagAnswers;
            ++m_tagsSent;
            if (BudgetUsed()) return tov::kStepPending;
        }
        return tov::kStepPending;
    }
    if (m_state == kParserQueries) {
        // The cursor is a member, so a call cut short by the budget resumes at the next tag. This
        // state only sends; the answers are waited for in kLibraryQueries.
        for (; m_parserCursor != m_parserTags.end();) {
            if (!m_locator->Locate(m_parserCursor->first, m_parserReply, 0)) ++m_parserAnswers;
            ++m_parserQueries;
            ++m_parserCursor;
            if (BudgetUsed()) return tov::kStepPending;
        }
        m_state = kLibraryQueries;
        return tov::kStepPending;
    }
    if (m_state == kLibraryQueries) {
        while (!m_pendingParserFiles.empty()) {
            if (BudgetUsed()) return tov::kStepPending;
            // Copied because pop_front destroys the queued element.
            const FileRequest request = m_pendingParserFiles.front();
            m_pendingParserFiles.pop_front();
            RunParser(request);
        }
        for (; m_libraryCursor != m_libraryTags.end();) {
            // A refusal has to count as an answer here too, or the comparison below would never
            // hold and the state would not end.
            if (!m_locator->Locate(m_libraryCursor->first, m_libraryReply, 0)) ++m_libraryAnswers;
            ++m_libraryQueries;
            ++m_libraryCursor;
            if (BudgetUsed()) return tov::kStepPending;
        }
        // Parsed files join the library files: every parser answer is in
        // and parsed first.
        if (m_parserAnswers >= m_parserQueries && m_pendingParserFiles.empty() &&
            m_libraryAnswers >= m_libraryQueries)
            m_state = kLoading;
        return tov::kStepPending;
    }
    if (m_state == kLoading) {
        while (!m_pendingLibraryFiles.empty()) {
            if (BudgetUsed()) return tov::kStepPending;
            const FileRequest request = m_pendingLibraryFiles.front();
            m_pendingLibraryFiles.pop_front();
            // Files located under a library's tag and files produced by RunParser share this queue
            // and are loaded in the order they were queued.
            if (request.library != nullptr) request.library->LoadShaderFile(request.path.c_str());
        }
        m_state = kDone;
    }
    return tov::kStepComplete;
}

// Compares bare tags, without the "urn:" prefix and with case significant. When two libraries
// declare the same tag this yields the earlier one, whereas m_libraryTags keeps the later.
KyShaderLibrary* ShaderService::FindLibraryByName(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const KyPointer<KyShaderLibrary>& library : m_libraries)
        for (uint32_t i = 0; i < library->GetTagCount(); ++i)
            if (const char* tag = library->GetTag(i); tag != nullptr && std::strcmp(tag, name) == 0)
                return library;
    return nullptr;
}

void ShaderService::RunParser(const FileRequest& request) {
    std::vector<tov::utf8string> outputs;
    // The parser runs before the library is tested, so a file whose parser names no known library
    // is still parsed, but its outputs are dropped.
    if (request.parser == nullptr || !request.parser->ParseFile(request.path.c_str(), outputs) ||
        request.library == nullptr)
        return;
    for (tov::utf8string& output : outputs)
        m_pendingLibraryFiles.push_back(FileRequest{request.library, nullptr, std::move(output)});
}

void ShaderService::RegisterLocatedFiles(tov::AssetLocatorResponse* response) {
    if (KyShaderFactory::GetInstance() == nullptr) return;
    for (const auto& [id, location] : response->GetLocations()) {
        const char* path = location.path.c_str();
        // The directory is not part of the name: "a/x.fx" and "b/x.fx" are both registered as
        // "x.fx", each with its own full path.
        KyShaderFactory::RegisterProgramFile(FileNameOf(path), path);
    }
}

void ShaderService::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                               const tov::Category& category) {
    if (response == nullptr) return;
    if (category == m_tagReply) {
        RegisterLocatedFiles(response);
        ++m_tagAnswers;
    } else if (category == m_parserReply) {
        // Counted before the lookup, so an answer with an unknown URI or no locations still lets
        // kLibraryQueries finish.
        ++m_parserAnswers;
        auto found = m_parserTags.find(response->GetURI());
        if (found == m_parserTags.end()) return;
        // May be null; the request is queued all the same and RunParser deals with it.
        KyShaderLibrary* library = FindLibraryByName(found->second->GetLibraryName());
        for (const auto& [id, location] : response->GetLocations())
            m_pendingParserFiles.push_back(FileRequest{library, found->second, location.path});
    } else if (category == m_libraryReply) {
        ++m_libraryAnswers;
        auto found = m_libraryTags.find(response->GetURI());
        if (found == m_libraryTags.end()) return;
        for (const auto& [id, location] : response->GetLocations())
            m_pendingLibraryFiles.push_back(FileRequest{found->second, nullptr, location.path});
    }
}
