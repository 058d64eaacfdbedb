// Every message type the program can make from a stream, as the message
// service registers them: the message harness and its seeds share the order.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Messages/IMessage.h"
#include "tov/Messages/MessageFactory.h"

namespace fuzz {

struct MessageTypes {
    MessageTypes();
    tov::IMessagePtr Make(uint32_t type) const;

    tov::MessageFactory factory;
    std::vector<uint32_t> types;  // in a fixed order; an input's first byte picks one
};

}  // namespace fuzz
