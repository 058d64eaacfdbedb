// The value type of an entity's scene-graph attachments: which scene-graph
// asset hangs on which node of the entity's scene graph, with an offset, a
// rotation in degrees and a uniform scale. Entities carry it in the keyed
// attachment property; the scene-graph service places the attachments, the
// script functions edit them. Plain values, copied in and out; main thread.
#pragma once

#include "tov/Assets/AssetID.h"
#include "tov/Math/Point3.h"
#include "tov/Object/ClassInfo.h"
#include "tov/Strings/utf8string.h"

namespace tun {

struct AttachKyfData {
    static constexpr tov::ClassID kClassID = 0xE0020001;

    AttachKyfData() = default;
    AttachKyfData(const tov::utf8string& name, const tov::AssetID& assetId)
        : attachPoint(name), asset(assetId) {}

    tov::utf8string attachPoint;  // node of the host scene graph; empty: its root
    tov::AssetID asset;           // empty: no asset
    tov::Point3 offset;           // translation of the attached root, (0, 0, 0)
    tov::Point3 rotation;         // degrees about X, Y and Z, (0, 0, 0)
    float scale = 1.0f;           // uniform scale of the attached root

    tov::ClassID GetDataType() const { return kClassID; }
    const tov::utf8string& GetName() const { return attachPoint; }
    void SetName(const tov::utf8string& name) { attachPoint = name; }
    void SetAsset(const tov::AssetID& value) { asset = value; }
    void SetOffset(const tov::Point3& value) { offset = value; }
    void SetRotation(const tov::Point3& value) { rotation = value; }
    void SetScale(float value) { scale = value; }

    // Names byte-wise, assets, and the numbers exactly.
    bool IsEqual(const AttachKyfData& other) const;
    bool IsNotEqual(const AttachKyfData& other) const { return !IsEqual(other); }
    bool operator==(const AttachKyfData& other) const { return IsEqual(other); }

    // "name;asset;<x, y, z>;<x, y, z>;scale", six decimals per number.
    tov::utf8string ToString() const;
    // Five ';'-separated fields, the fifth running to the end: two Point3
    // texts and one number that uses its whole field. False, the value
    // unchanged, for anything else (extra ';' land in the fifth field).
    bool FromString(const tov::utf8string& text);
};

}  // namespace tun
