// Asset-web graph files read as assets.
#include "Application/Win32/content/GraphAssetFactory.h"

#include "tov/Files/File.h"
#include "tov/Log/Log.h"

// Reads an asset-web graph file whole in one LoadAsset step and hands it back inside the response.
// LoadAsset builds the response from the request, has it load its own graph, then passes it to the
// caller; success or failure travels in the response's result.
TOV_IMPLEMENT_CLASS(GraphAssetFactory, tov::BaseAssetFactory)
TOV_IMPLEMENT_CLASS(GraphAssetFactory::Response, tov::AssetLoadResponse)

GraphAssetFactory::Response::Response(const tov::utf8string& urn,
                                      const tov::Category& responseCategory,
                                      const tov::utf8string& path)
    : AssetLoadResponse(urn, responseCategory, tov::kAssetLoadNotSet, path, false) {}

tov::IMessage* GraphAssetFactory::Response::Create() {
    return new Response();
}

bool GraphAssetFactory::Response::LoadGraph() {
    // The location is the path given to the constructor. The tests run in order, so Load is tried
    // only on a file that can be opened.
    const tov::utf8string& path = GetLocation();
    // A missing file reads as an empty graph; for a pack that is no graph.
    m_hasGraph = tov::File::Access(path.c_str(), tov::kFileReadBinary) && m_graph.Load(path) &&
                 !m_graph.GetTriples().empty();
    if (!m_hasGraph) {
        TOV_LOG(tov::kLogErr1, "Asset graph %s could not be read", path.c_str());
        // Load may have succeeded with no triples, so the graph's loaded mark is cleared to agree
        // with m_hasGraph.
        m_graph.IsLoaded(false);
    }
    SetResult(m_hasGraph ? tov::kAssetLoadLoaded : tov::kAssetLoadNotSet);
    return m_hasGraph;
}

int32_t GraphAssetFactory::LoadAsset(tov::AssetFactoryManager*, tov::AssetLoadRequest* request,
                                     tov::SmartPointer<tov::AssetLoadResponse>* response) {
    tov::SmartPointer<Response> answer(
        new Response(request->GetURN(), request->GetResponseCategory(), request->GetPath()));
    // The returned bool can be dropped: a failed read leaves kAssetLoadNotSet in the response, and
    // the step is done either way.
    answer->LoadGraph();
    *response = answer.Get();
    return tov::kAssetLoadDone;
}
