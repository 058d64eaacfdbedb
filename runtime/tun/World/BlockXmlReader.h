// The event reader under block and world files: the whole text is parsed once
// with TinyXML, then its elements are handed to a handler as start-element and
// end-element events in document order, in steps that the handler may cut
// short, and the end of the document is reported last.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace tun {

// Answers of Begin and Step.
enum BlockXmlReadResult : int32_t {
    kXmlReadMore = 1,      // started, or more to read
    kXmlReadPaused = 2,    // the handler asked for a pause
    kXmlReadComplete = 3,  // the end of the document was reported
    kXmlReadError = 4,     // not XML; nothing was reported
};

class IBlockXmlHandler {
public:
    virtual ~IBlockXmlHandler() = default;
    // The element's attributes are read through tov::GetXmlAttribute.
    virtual void StartElement(const char* name, const TiXmlElement& element) = 0;
    virtual void EndElement(const char* name) = 0;
    virtual void EndDocument() = 0;
};

// One document, read once. Main thread or loader thread, one at a time.
class BlockXmlReader {
public:
    // The name appears in the log line of a document that is not XML.
    explicit BlockXmlReader(const tov::utf8string& documentName);
    ~BlockXmlReader();
    BlockXmlReader(const BlockXmlReader&) = delete;
    BlockXmlReader& operator=(const BlockXmlReader&) = delete;

    // Parses the whole text (UTF-8, a byte-order mark accepted); the text
    // need not outlive the call. kXmlReadMore, or kXmlReadError with a log
    // line (an empty text is TinyXML's error 13, "Error document empty.").
    int32_t Begin(const char* text, IBlockXmlHandler* handler);
    // Hands out events until the document ends or a pause takes effect.
    int32_t Step();
    // Steps until the document is complete; pauses are ignored.
    int32_t RunToEnd();
    // From inside an event: the step ends as soon as the element being read
    // is complete (at once when called from its end event).
    void RequestPause();

private:
    void Advance();

    tov::utf8string m_documentName;
    TiXmlDocument* m_document = nullptr;
    IBlockXmlHandler* m_handler = nullptr;
    // The next event: the start of m_node, or its end when m_atEnd is set;
    // null once every element was reported.
    const TiXmlElement* m_node = nullptr;
    bool m_atEnd = false;
    int32_t m_depth = 0;        // depth of m_node, top-level elements at 1
    int32_t m_pauseDepth = -1;  // the depth whose end ends the step; -1: none
    bool m_complete = false;
    bool m_failed = false;
};

}  // namespace tun
