// The asset factory of asset-web graph files: the downloadable-content
// service registers it so that each mounted pack's "AggregateGraph.nt" is
// read on the asset loader thread.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/Loading/BaseAssetFactory.h"

class GraphAssetFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(GraphAssetFactory, 0x07011037)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // The answer: the graph read (none when it failed), with result 9 when
    // it read and 7 otherwise. Owns its graph.
    class Response : public tov::AssetLoadResponse {
        TOV_DECLARE_CLASS(Response, 0x07011038)
    public:
        Response() = default;
        // Result 7 until LoadGraph.
        Response(const tov::utf8string& urn, const tov::Category& responseCategory,
                 const tov::utf8string& path);
        Response(const Response&) = delete;
        Response& operator=(const Response&) = delete;

        // An empty response, for the message factory.
        static tov::IMessage* Create();

        // Reads the graph file at the response's path and sets the result.
        bool LoadGraph();
        // Null unless the graph read.
        const tov::AssetWebGraph* GetGraph() const { return m_hasGraph ? &m_graph : nullptr; }

    private:
        tov::AssetWebGraph m_graph;
        bool m_hasGraph = false;
    };

    GraphAssetFactory() = default;

    // One step: the whole file is read, or the load fails.
    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }
};
