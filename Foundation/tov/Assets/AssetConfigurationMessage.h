// The asset-web configuration as a message: a text (the asset-web path, or an
// asset server's configuration), a flag, and the source it came from.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Messages/IMessage.h"

namespace tov {

// Serves 0x1054, AssetServerConfig, AssetConfigForward and AssetConfigPath;
// GetClassID answers the object's type id. The destination of every one is
// InvalidCategory (the base's).
class AssetConfigurationMessage : public IMessage {
    TOV_DECLARE_CLASS(AssetConfigurationMessage, 0x1054)
public:
    explicit AssetConfigurationMessage(uint32_t type = kAssetConfigurationMessageType)
        : m_type(type) {}

    ClassID GetClassID() const override { return m_type; }
    // The base's form; text; flag as one byte. The source travels beside the
    // bytes, in the stream's shared StreamInfo.
    void ToStream(DataStream& stream) override;
    // Takes the source from the stream's StreamInfo: only a reader that
    // shares the writer's record gets the source back.
    bool FromStream(DataStream& stream) override;

    const utf8string& GetText() const { return m_text; }
    void SetText(const utf8string& text) { m_text = text; }
    // 1 marks an answer of the asset config service, the only
    // AssetServerConfig the locator acts on.
    uint32_t GetSource() const { return m_source; }
    void SetSource(uint32_t source) { m_source = source; }
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

private:
    uint32_t m_type;
    utf8string m_text;
    uint32_t m_source = 0;
    bool m_flag = false;
};

TOV_ASSET_MESSAGE_FACTORY(AssetConfigurationMessage)

}  // namespace tov
