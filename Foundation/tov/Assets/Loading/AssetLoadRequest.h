// The message that asks the asset factory manager to load one asset and names
// the category on which the answer is to be posted.
#pragma once

#include <cstdint>

#include "tov/Messages/Category.h"
#include "tov/Messages/IMessage.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// Where load requests are sent: private usage, the manager's class id as base id.
inline constexpr Category AssetFactoryManagerCategory{Category::kUsagePrivate, 0xFFF, 0x07000023};

// Not streamable: a request never leaves the process. Subclasses of other
// subsystems travel under their own type ids and are handled alike.
//
// The sender fills the request before it is sent; afterwards only the asset
// factory manager changes it (SetPath, on the main thread, before the loader
// thread sees it).
class AssetLoadRequest : public IMessage {
    TOV_DECLARE_CLASS(AssetLoadRequest, 0x1042)
public:
    AssetLoadRequest() = default;
    // The context stays empty.
    AssetLoadRequest(const utf8string& urn, const Category& responseCategory,
                     const utf8string& path, bool allowBackground, bool priority, bool flag3);

    void ToStream(DataStream&) override {}
    bool FromStream(DataStream&) override { return false; }

    void SetPath(const utf8string& path) { m_path = path; }
    void SetContext(const utf8string& context) { m_context = context; }

    const utf8string& GetURN() const { return m_urn; }
    const Category& GetResponseCategory() const { return m_responseCategory; }
    // Empty when the asset must be located first.
    const utf8string& GetPath() const { return m_path; }
    const utf8string& GetContext() const { return m_context; }
    bool GetAllowBackground() const { return m_allowBackground; }
    bool GetPriority() const { return m_priority; }
    // Passed through to the factory untouched.
    bool GetFlag3() const { return m_flag3; }

private:
    utf8string m_urn;
    Category m_responseCategory;
    utf8string m_path;
    utf8string m_context;
    bool m_allowBackground = true;
    bool m_priority = false;
    bool m_flag3 = false;
};

using AssetLoadRequestPtr = SmartPointer<AssetLoadRequest>;

}  // namespace tov
