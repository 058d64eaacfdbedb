// AssetServerValue: a plain message with one number for the asset server.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Messages/IMessage.h"

namespace tov {

// Keeps the plain message's class record; GetClassID answers its type id.
class AssetServerValue : public IMessage {
public:
    explicit AssetServerValue(uint32_t value = 0) : m_value(value) {}

    ClassID GetClassID() const override { return kAssetServerValueType; }
    // The base's form, then the value.
    void ToStream(DataStream& stream) override;
    bool FromStream(DataStream& stream) override;

    uint32_t GetValue() const { return m_value; }
    void SetValue(uint32_t value) { m_value = value; }

private:
    // What it means is the asset server's business; the program only sends it.
    uint32_t m_value;
};

}  // namespace tov
