// The input messages' class records and stream forms.
#include "runtime/tiv/input/InputMessages.h"

#include "tov/Streams/DataStream.h"

// Gives each message class its run-time class record and its stream form. ToStream writes the
// fields in a fixed order and FromStream reads them back in the same order, so the two must change
// together. Reading is all or nothing: the values go into locals first and reach the fields once
// the last one has been read.
TOV_IMPLEMENT_CLASS(KeyDownMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(KeyUpMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(MouseMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(MouseMoveMessage, MouseMessage)
TOV_IMPLEMENT_CLASS(MouseDownMessage, MouseMessage)
TOV_IMPLEMENT_CLASS(MouseUpMessage, MouseMessage)
TOV_IMPLEMENT_CLASS(InputActionMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(InputStickMessage, InputActionMessage)
TOV_IMPLEMENT_CLASS(InputActionMapsLoaded, tov::IMessage)

namespace {

// Reads the words in order; false, with nothing changed, when the stream
// holds fewer.
template <size_t Count>
bool ReadWords(tov::DataStream& stream, int32_t* (&&targets)[Count]) {
    // Count is deduced from the braced list of targets, so the number of words read follows that
    // list.
    int32_t values[Count] = {};
    for (size_t i = 0; i < Count; ++i) {
        if (!stream.ReadInt32(values[i])) return false;
    }
    // Reached with every word in hand. A mouse move cut off after three of its five words has
    // returned false at i = 3, its fields untouched.
    for (size_t i = 0; i < Count; ++i) *targets[i] = values[i];
    return true;
}

}  // namespace

void KeyDownMessage::ToStream(tov::DataStream& stream) {
    stream.WriteInt32(m_keyCode);
}

bool KeyDownMessage::FromStream(tov::DataStream& stream) {
    return ReadWords(stream, {&m_keyCode});
}

void KeyUpMessage::ToStream(tov::DataStream& stream) {
    stream.WriteInt32(m_keyCode);
}

bool KeyUpMessage::FromStream(tov::DataStream& stream) {
    return ReadWords(stream, {&m_keyCode});
}

void MouseMoveMessage::ToStream(tov::DataStream& stream) {
    // The base fields go first here, whereas the button messages put the button first.
    for (int32_t word : {fieldA, fieldB, x, y, wheel}) stream.WriteInt32(word);
}

bool MouseMoveMessage::FromStream(tov::DataStream& stream) {
    return ReadWords(stream, {&fieldA, &fieldB, &x, &y, &wheel});
}

void MouseDownMessage::ToStream(tov::DataStream& stream) {
    for (int32_t word : {button, fieldA, fieldB}) stream.WriteInt32(word);
}

bool MouseDownMessage::FromStream(tov::DataStream& stream) {
    return ReadWords(stream, {&button, &fieldA, &fieldB});
}

void MouseUpMessage::ToStream(tov::DataStream& stream) {
    for (int32_t word : {button, fieldA, fieldB}) stream.WriteInt32(word);
}

bool MouseUpMessage::FromStream(tov::DataStream& stream) {
    return ReadWords(stream, {&button, &fieldA, &fieldB});
}

void InputStickMessage::ToStream(tov::DataStream& stream) {
    stream.WriteFloat32(x);
    stream.WriteFloat32(y);
    stream.WriteFloat32(z);
}

bool InputStickMessage::FromStream(tov::DataStream& stream) {
    // ReadWords takes integer targets, so the floats repeat its two steps here.
    float values[3] = {};
    for (float& value : values) {
        if (!stream.ReadFloat32(value)) return false;
    }
    x = values[0];
    y = values[1];
    z = values[2];
    return true;
}
