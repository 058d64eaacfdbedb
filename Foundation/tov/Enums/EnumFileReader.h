// The reader of enumeration definition files: an XML document whose root
// element "enum" defines one enumeration named after the file.
#pragma once

#include <cstdint>

#include "tov/Enums/Enum.h"
#include "tov/Strings/utf8string.h"

class TiXmlElement;

namespace tov {

class EnumManager;

// Anything unexpected counts one error and the walk goes on; nothing else is
// reported.
class EnumFileReader {
public:
    explicit EnumFileReader(EnumManager* manager) : m_manager(manager) {}

    // Reads the file through the foundation's file hook; false when it does
    // not open or read.
    bool ReadFile(const utf8string& path);
    // Parses a document held in memory; `fileName` names the enumeration.
    bool ReadText(const char* text, const utf8string& fileName);

    int32_t GetErrorCount() const { return m_errorCount; }
    int32_t GetLoadedCount() const { return m_loadedCount; }

    // The walk, element by element (the document's own visitor calls them).
    void OnElementStart(const TiXmlElement& element);
    void OnElementEnd(const TiXmlElement& element);

private:
    enum State : int32_t {
        kOutside = 0,
        kInHeader = 1,
        kInEnum = 2,
        kInItem = 3,
        kInAlias = 4,
    };

    void ParseEnumHeader(const TiXmlElement& element);
    void ParseItem(const TiXmlElement& element);
    void ParseAlias(const TiXmlElement& element);
    void FinishEnum();
    void CountError() { ++m_errorCount; }

    EnumManager* m_manager;
    utf8string m_fileName;
    utf8string m_enumName;
    EnumPtr m_building;
    int32_t m_state = kOutside;
    // Elements nested in a header, item or alias are ignored, ends included.
    int32_t m_ignoredDepth = 0;
    int32_t m_errorCount = 0;
    int32_t m_loadedCount = 0;
};

}  // namespace tov
