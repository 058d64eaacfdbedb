// Helpers of the property tests: stream bytes as hexadecimal text, so that a
// value of any type can be compared through its stream form.
#pragma once

#include <string>

#include "runtime/tun/Properties/IProperty.h"
#include "tov/Streams/DataStream.h"

namespace proptest {

// Lower-case hexadecimal digits of the stream's written bytes.
inline std::string Hex(const tov::DataStream& stream) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint32_t i = 0; i < stream.GetSize(); ++i) {
        text += kDigits[stream.GetBuffer()[i] >> 4];
        text += kDigits[stream.GetBuffer()[i] & 15];
    }
    return text;
}

// The property's stream form in a little-endian (host order) stream.
inline std::string StreamForm(tun::IProperty& property) {
    tov::DataStream stream(64);
    property.Write(0, stream);
    return Hex(stream);
}

// A stream whose bytes are the hexadecimal text, positioned at its start.
inline tov::DataStream* FromHex(const std::string& hex, bool otherOrder = false) {
    auto* stream = new tov::DataStream(64);
    if (otherOrder) stream->GetStreamInfo()->SetByteOrder(tov::kByteOrderOther);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        stream->WriteUInt8(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    stream->Reset();
    return stream;
}

}  // namespace proptest
