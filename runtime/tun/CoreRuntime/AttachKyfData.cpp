// The attachment value's comparison and text form.
#include "runtime/tun/CoreRuntime/AttachKyfData.h"

#include <string>
#include <string_view>

#include "tov/Math/ValueText.h"

namespace tun {

bool AttachKyfData::IsEqual(const AttachKyfData& other) const {
    // Beyond saving time, this makes a record with a NaN scale equal to itself, although a copy of
    // it compares unequal.
    if (this == &other) return true;
    return attachPoint == other.attachPoint && asset.urn == other.asset.urn &&
           asset.flag == other.asset.flag && asset.value == other.asset.value &&
           offset == other.offset && rotation == other.rotation && scale == other.scale;
}

tov::utf8string AttachKyfData::ToString() const {
    tov::utf8string offsetText, rotationText, scaleText;
    tov::FormatPoint3(offset, offsetText);
    tov::FormatPoint3(rotation, rotationText);
    tov::FormatFloat32(scale, scaleText);
    // Of the asset only the urn is written. Its flag and value are not in the text, so a record
    // read back gets whatever the AssetID constructor sets for them, and IsEqual does compare
    // both.
    return tov::utf8string(tov::utf8string::kFormatted, "%s;%s;%s;%s;%s", attachPoint.c_str(),
                           asset.urn.c_str(), offsetText.c_str(), rotationText.c_str(),
                           scaleText.c_str());
}

bool AttachKyfData::FromString(const tov::utf8string& text) {
    // Byte offsets: ';' never occurs inside a UTF-8 sequence.
    const std::string_view all(text.c_str(), text.size());
    std::string_view fields[5];
    size_t start = 0;
    // Cuts at the first four separators. In "a;b;<1, 2, 3>;<0, 0, 0>;2" the fields start at bytes
    // 0, 2, 4, 14 and 24; "a;b" fails on the second pass because no further ';' is found.
    for (int field = 0; field < 4; ++field) {
        const size_t end = all.find(';', start);
        if (end == std::string_view::npos) return false;
        fields[field] = all.substr(start, end - start);
        start = end + 1;
    }
    // When the text ends in its fourth ';', start equals the size; substr then yields an empty
    // field without throwing, and ParseFloat32 decides about it.
    fields[4] = all.substr(start);
    // A view into the text has no terminating zero of its own, so each field is copied into a
    // std::string before c_str() is taken.
    auto textOf = [](std::string_view part) { return tov::utf8string(std::string(part).c_str()); };
    tov::Point3 parsedOffset, parsedRotation;
    float parsedScale = 0.0f;
    // All three numbers are parsed into locals before the first member is assigned; that order
    // keeps the record unchanged on failure. The name and the asset are not checked and may be
    // empty.
    if (!tov::ParsePoint3(textOf(fields[2]), parsedOffset) ||
        !tov::ParsePoint3(textOf(fields[3]), parsedRotation) ||
        !tov::ParseFloat32(textOf(fields[4]), parsedScale)) {
        return false;
    }
    attachPoint = textOf(fields[0]);
    asset = tov::AssetID(textOf(fields[1]));
    offset = parsedOffset;
    rotation = parsedRotation;
    scale = parsedScale;
    return true;
}

}  // namespace tun
