// The stepped event reader over a TinyXML document.
#include "runtime/tun/World/BlockXmlReader.h"

#include <tinyxml.h>

#include "tov/Log/Log.h"
#include "tov/System/XmlText.h"

namespace tun {

// Walks a parsed TinyXML tree as start and end events with one cursor: m_node, m_atEnd and m_depth
// together name the next event. Begin parses the text and puts the cursor on the first top-level
// element; Step hands events to the handler and moves on through Advance. RequestPause, called
// from inside an event, records the depth whose end makes Step return early. The handler pointer
// is only borrowed, so it has to outlive the stepping.
BlockXmlReader::BlockXmlReader(const tov::utf8string& documentName)
    : m_documentName(documentName) {}

BlockXmlReader::~BlockXmlReader() {
    delete m_document;
}

int32_t BlockXmlReader::Begin(const char* text, IBlockXmlHandler* handler) {
    delete m_document;
    m_document = new TiXmlDocument(m_documentName.c_str());
    m_handler = handler;
    m_complete = false;
    m_failed = false;
    if (!tov::ParseXmlText(*m_document, text, m_documentName.c_str(), TIXML_ENCODING_UTF8)) {
        m_failed = true;
        if (m_document->Error())
            TOV_LOG(tov::kLogErr1, "%s: not a readable XML document (line %d): %s",
                    m_documentName.c_str(), m_document->ErrorRow(), m_document->ErrorDesc());
        return kXmlReadError;
    }
    m_node = m_document->FirstChildElement();
    m_atEnd = false;
    m_depth = 1;
    m_pauseDepth = -1;
    return kXmlReadMore;
}

void BlockXmlReader::RequestPause() {
    // Asked from a start event, the element just started ends the step;
    // from an end event, that element (already complete) does.
    if (m_pauseDepth < 0 || m_depth < m_pauseDepth) m_pauseDepth = m_depth;
}

// Moves to the event after the current one, without recursion: the nesting
// depth of a file costs no stack.
void BlockXmlReader::Advance() {
    if (!m_atEnd) {
        if (const TiXmlElement* child = m_node->FirstChildElement()) {
            m_node = child;
            ++m_depth;
        } else {
            m_atEnd = true;
        }
        return;
    }
    if (const TiXmlElement* next = m_node->NextSiblingElement()) {
        m_node = next;
        m_atEnd = false;
        return;
    }
    // m_atEnd stays true here, so the parent's end event comes next. The parent of a top-level
    // element is the document, for which ToElement gives null, and that ends the walk.
    const TiXmlNode* parent = m_node->Parent();
    m_node = parent != nullptr ? parent->ToElement() : nullptr;
    --m_depth;
}

int32_t BlockXmlReader::Step() {
    if (m_failed || m_document == nullptr) return kXmlReadError;
    if (m_complete) return kXmlReadComplete;
    while (m_node != nullptr) {
        const bool ending = m_atEnd;
        const int32_t depth = m_depth;
        if (ending) {
            m_handler->EndElement(m_node->Value());
        } else {
            m_handler->StartElement(m_node->Value(), *m_node);
        }
        Advance();
        if (ending && m_pauseDepth >= depth) {
            m_pauseDepth = -1;
            // A pause that takes effect at the last end event is dropped: EndDocument follows in
            // the same step, and the caller gets kXmlReadComplete instead of a pause with nothing
            // left to read.
            if (m_node == nullptr) break;
            return kXmlReadPaused;
        }
    }
    m_complete = true;
    m_handler->EndDocument();
    return kXmlReadComplete;
}

int32_t BlockXmlReader::RunToEnd() {
    int32_t result = Step();
    while (result == kXmlReadPaused || result == kXmlReadMore) result = Step();
    return result;
}

}  // namespace tun
