// The stream form of every message the program can receive: the first byte
// picks the message type, the second the byte order, the rest is the stream.
// A message that reads is written, read and written again: the same bytes.
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/MessageTypes.h"
#include "tov/Streams/DataStream.h"

namespace {

tov::DataStreamPtr StreamOf(const uint8_t* bytes, size_t size, int32_t byteOrder) {
    tov::DataStreamPtr stream(new tov::DataStream(static_cast<uint32_t>(size)));
    stream->GetStreamInfo()->SetByteOrder(byteOrder);
    stream->WriteRawBuffer(bytes, static_cast<uint32_t>(size));
    stream->Reset();
    return stream;
}

std::string StreamForm(tov::IMessage* message, int32_t byteOrder) {
    tov::DataStream stream;
    stream.GetStreamInfo()->SetByteOrder(byteOrder);
    message->ToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    static const fuzz::MessageTypes* const factory = new fuzz::MessageTypes();
    if (size < 2 || factory->types.empty() || size > (1u << 20)) return 0;
    const uint32_t type = factory->types[data[0] % factory->types.size()];
    const int32_t byteOrder = (data[1] & 1) != 0 ? tov::kByteOrderOther : tov::kByteOrderHost;
    tov::IMessagePtr message = factory->Make(type);
    FUZZ_CHECK(message != nullptr);
    tov::DataStreamPtr stream = StreamOf(data + 2, size - 2, byteOrder);
    if (!message->FromStream(*stream)) return 0;
    FUZZ_CHECK(stream->GetPosition() <= stream->GetSize());

    const std::string once = StreamForm(message, byteOrder);
    tov::IMessagePtr copy = factory->Make(type);
    tov::DataStreamPtr again =
        StreamOf(reinterpret_cast<const uint8_t*>(once.data()), once.size(), byteOrder);
    FUZZ_CHECK(copy->FromStream(*again));
    FUZZ_CHECK(again->GetPosition() == again->GetSize());
    FUZZ_CHECK(StreamForm(copy, byteOrder) == once);
    return 0;
}
