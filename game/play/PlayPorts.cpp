/*
 * Collects typed event arguments through chained calls and writes them to a stream in the order
 * they were added, and hands out the shared do-nothing ports. The kinds themselves aren't written,
 * so a reader must know the argument order.
 */
#include "game/play/PlayPorts.h"

#include "tov/Streams/DataStream.h"

TQEventArgs& TQEventArgs::Bool(bool value) {
    values.push_back({Kind::kBool, value, 0, 0.0f, {}});
    return *this;
}

TQEventArgs& TQEventArgs::Int(int32_t value) {
    values.push_back({Kind::kInt, false, value, 0.0f, {}});
    return *this;
}

TQEventArgs& TQEventArgs::Float(float value) {
    values.push_back({Kind::kFloat, false, 0, value, {}});
    return *this;
}

TQEventArgs& TQEventArgs::String(const char* text) {
    // Null becomes empty text, since a std::string can't be built from a null pointer.
    values.push_back({Kind::kString, false, 0, 0.0f, text != nullptr ? text : ""});
    return *this;
}

bool TQEventArgs::WriteTo(tov::DataStream& stream) const {
    for (const Value& value : values) {
        bool written = false;
        switch (value.kind) {
            case Kind::kBool:
                written = stream.WriteBool(value.boolValue);
                break;
            case Kind::kInt:
                written = stream.WriteInt32(value.intValue);
                break;
            case Kind::kFloat:
                written = stream.WriteFloat32(value.floatValue);
                break;
            case Kind::kString:
                written = stream.WriteString(value.text);
                break;
        }
        // Stops at the first failed write; the values before it have already gone to the stream.
        if (!written) return false;
    }
    return true;
}

ITQGameEntityPort& TQNullGameEntityPort() {
    // Built on the first call, then shared by later callers.
    static ITQGameEntityPort port;
    return port;
}

ITQStringEffectsPort& TQNullStringEffectsPort() {
    static ITQStringEffectsPort port;
    return port;
}

ITQSoundPort& TQNullSoundPort() {
    static ITQSoundPort port;
    return port;
}
