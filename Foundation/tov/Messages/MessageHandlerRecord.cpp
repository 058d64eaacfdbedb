// The global list of message handler records.
#include "tov/Messages/MessageHandlerRecord.h"

namespace tov {
namespace {

// Constant-initialised, so it is null before any record's constructor runs,
// whatever the order of static initialisation.
const MessageHandlerRecord* g_handlerListHead = nullptr;

}  // namespace

MessageHandlerRecord::MessageHandlerRecord(uint32_t messageType, ClassID targetClassId)
    : m_next(g_handlerListHead), m_messageType(messageType), m_targetClassId(targetClassId) {
    g_handlerListHead = this;
}

const MessageHandlerRecord* MessageHandlerRecord::GetListHead() {
    return g_handlerListHead;
}

}  // namespace tov
