// The asset factory that turns a located JSON file into a parsed JSON tree,
// answered as a JSONFactory::Response that carries the root.
#pragma once

#include <cstdint>

#include "data/json/JSONValue.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Assets/Loading/BaseAssetFactory.h"
#include "tov/Assets/Loading/IAssetResponseData.h"

// Runs on the loader thread only; one call opens, reads, parses and answers.
// The new tree is reached by no other thread until its response is delivered;
// the keys and numbers it shares with the main thread's trees live in tables
// that lock for themselves.
class JSONFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(JSONFactory, 0x07011034)
    // Interlocked: the manager's registries may drop their reference on the
    // loader thread while the owner holds its own on the main thread.
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // Marks, in the pending-load map, a request whose load is under way.
    class JSONFactoryData : public tov::IAssetResponseData {
        TOV_DECLARE_CLASS(JSONFactoryData, 0x07011035)
        TOV_DECLARE_REFCOUNT_INTERLOCKED
    };

    class Response : public tov::AssetLoadResponse {
        TOV_DECLARE_CLASS(Response, 0x07011036)
    public:
        Response() = default;
        Response(const tov::utf8string& urn, const tov::Category& responseCategory, int32_t result,
                 const tov::utf8string& location, JSONValue* root);

        // A new reference to the parsed value, or null when nothing was loaded.
        JSONValuePtr GetRoot() const { return m_root; }

    private:
        // Made on the loader thread and handed over whole with the response;
        // from then on only the receiving thread touches it.
        JSONValuePtr m_root;
    };

    JSONFactory() = default;

    // Always finishes in one call (kAssetLoadDone), unless another load of
    // the same request or file is under way (kAssetLoadWait). Result codes:
    // loaded, not found (the file did not open or read), parse failed.
    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }
};
