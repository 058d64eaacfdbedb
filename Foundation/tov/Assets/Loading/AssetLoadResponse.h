// The answer to one load request, posted on the request's response category:
// the result code and the file that was used. Factories derive their own
// responses that carry the loaded data.
#pragma once

#include <cstdint>

#include "tov/Messages/Category.h"
#include "tov/Messages/IMessage.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// Result codes of a response.
enum AssetLoadResult : int32_t {
    kAssetLoadNotFound = 1,         // not located, or the file could not be opened
    kAssetLoadNoFactory = 2,        // no factory serves the response category
    kAssetLoadOpenFailed = 3,       // the generic factory could not open or read the file
    kAssetLoadNeedsBackground = 5,  // a loader-thread factory, a request that forbids it
    kAssetLoadParseFailed = 6,      // read, but not understood
    kAssetLoadNotSet = 7,           // a response nobody has filled in
    kAssetLoadLoaded = 9,
};

// Not streamable. Made on either thread; counted with interlocked operations
// (IMessage) because it crosses from the loader thread to the main thread.
class AssetLoadResponse : public IMessage {
    TOV_DECLARE_CLASS(AssetLoadResponse, 0x1043)
public:
    AssetLoadResponse() = default;
    AssetLoadResponse(const utf8string& urn, const Category& responseCategory, int32_t result,
                      const utf8string& location, bool flag);

    void ToStream(DataStream&) override {}
    bool FromStream(DataStream&) override { return false; }

    const utf8string& GetURN() const { return m_urn; }
    const Category& GetResponseCategory() const { return m_responseCategory; }
    int32_t GetResult() const { return m_result; }
    void SetResult(int32_t result) { m_result = result; }
    // Empty in the manager's own error responses.
    const utf8string& GetLocation() const { return m_location; }
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

private:
    utf8string m_urn;
    Category m_responseCategory;
    int32_t m_result = kAssetLoadNotSet;
    utf8string m_location;
    bool m_flag = false;
};

using AssetLoadResponsePtr = SmartPointer<AssetLoadResponse>;

}  // namespace tov
