// Reading enumeration definition files with TinyXML through the foundation's
// file layer.
#include "tov/Enums/EnumFileReader.h"

#include <tinyxml.h>

#include <cstring>

#include "tov/Enums/EnumManager.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/System/XmlAttribute.h"
#include "tov/System/XmlText.h"

namespace tov {
namespace {

// Turns an XML definition file into a finished enumeration and hands it to the manager. ReadFile
// loads the whole file, ReadText parses it into a TinyXML document, and the visitor walks that
// tree, calling OnElementStart and OnElementEnd, which drive a small state machine. The
// enumeration under construction is shared through m_building: ParseEnumHeader creates it,
// ParseItem and ParseAlias fill it, and FinishEnum hands it over and lets go. Content errors are
// counted and reading goes on, so one bad item does not cost the rest.
constexpr uint32_t kEnumFileBufferSize = 32768;

// TinyXML's visitor turned into start and end calls of the reader.
class EnumFileVisitor final : public TiXmlVisitor {
public:
    explicit EnumFileVisitor(EnumFileReader& reader) : m_reader(reader) {}
    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute*) override {
        m_reader.OnElementStart(element);
        return true;
    }
    bool VisitExit(const TiXmlElement& element) override {
        m_reader.OnElementEnd(element);
        return true;
    }

private:
    EnumFileReader& m_reader;
};

bool IsNamed(const TiXmlElement& element, const char* name) {
    return std::strcmp(element.Value(), name) == 0;
}

}  // namespace

bool EnumFileReader::ReadFile(const utf8string& path) {
    File* file = File::GetFile(path.c_str(), kFileReadBinary, kEnumFileBufferSize, false);
    if (file == nullptr) return false;
    bool read = false;
    if (file->IsGood()) {
        const uint32_t size = file->GetSize();
        char* text = static_cast<char*>(Malloc(static_cast<size_t>(size) + 1));
        if (text != nullptr) {
            read = file->Read(text, size) == size;
            // On a short read the text is cut to empty rather than left with unread bytes. The
            // extra byte allocated above holds the terminator.
            text[read ? size : 0] = '\0';
            if (read) ReadText(text, path);
            Free(text);
        }
    }
    delete file;
    // Tells whether the bytes were read; text that fails to parse still gives true and shows up in
    // the error count.
    return read;
}

bool EnumFileReader::ReadText(const char* text, const utf8string& fileName) {
    m_fileName = fileName;
    // The enumeration takes its name from the file, not from the XML, so a file "Colors.xml"
    // defines "Colors".
    m_enumName = FilePath::RemoveExtension(FilePath::GetFileName(fileName));
    // The parsing state starts afresh for each text, but the error and load counts are not reset
    // and add up over several files.
    m_state = kOutside;
    m_ignoredDepth = 0;
    m_building = nullptr;
    TiXmlDocument document;
    if (!ParseXmlText(document, text, fileName.c_str())) {
        CountError();
        return false;
    }
    EnumFileVisitor visitor(*this);
    document.Accept(&visitor);
    m_building = nullptr;
    return true;
}

void EnumFileReader::OnElementStart(const TiXmlElement& element) {
    switch (m_state) {
        case kOutside:
            if (IsNamed(element, "enum")) {
                m_state = kInEnum;
                ParseEnumHeader(element);
            } else {
                CountError();
            }
            return;
        case kInEnum:
            if (IsNamed(element, "header")) {
                m_state = kInHeader;
                if (IEnumSink* sink = m_manager != nullptr ? m_manager->GetSink() : nullptr) {
                    EnumHeaderAttributes attributes;
                    for (const TiXmlAttribute* attribute = element.FirstAttribute();
                         attribute != nullptr; attribute = attribute->Next()) {
                        attributes.push_back({attribute->Name(), attribute->Value()});
                    }
                    if (!sink->OnEnumHeader(m_fileName, attributes)) CountError();
                }
            } else if (IsNamed(element, "item")) {
                m_state = kInItem;
                ParseItem(element);
            } else if (IsNamed(element, "alias")) {
                m_state = kInAlias;
                ParseAlias(element);
            } else {
                CountError();
            }
            return;
        default:
            // Children of header, item and alias have no meaning here. Counting their depth lets
            // OnElementEnd skip just as many ends, so a nested "item" does not close the outer
            // one.
            ++m_ignoredDepth;
            return;
    }
}

void EnumFileReader::OnElementEnd(const TiXmlElement& element) {
    if (m_ignoredDepth > 0) {
        --m_ignoredDepth;
        return;
    }
    const char* expected = nullptr;
    switch (m_state) {
        case kInHeader:
            expected = "header";
            break;
        case kInItem:
            expected = "item";
            break;
        case kInAlias:
            expected = "alias";
            break;
        case kInEnum:
            expected = "enum";
            break;
        default:
            return;
    }
    if (!IsNamed(element, expected)) {
        CountError();
        return;
    }
    if (m_state == kInEnum) {
        FinishEnum();
        m_state = kOutside;
    } else {
        m_state = kInEnum;
    }
}

void EnumFileReader::ParseEnumHeader(const TiXmlElement& element) {
    m_building = nullptr;
    utf8string text;
    EnumBase* base = nullptr;
    if (GetXmlAttribute(&element, "base", text)) {
        base = m_manager != nullptr ? m_manager->FindEnum(text) : nullptr;
        if (base == nullptr) {
            // With m_building null, later items and aliases each count an error and FinishEnum
            // does nothing. The base therefore has to be known to the manager before this file is
            // read.
            CountError();
            return;
        }
    }
    uint32_t typeCode = base != nullptr ? base->GetTypeCode() : kEnumUInt32;
    if (GetXmlAttribute(&element, "storage", text)) {
        // A storage attribute beside a base counts an error and the base's type stays, since the
        // short circuit skips the lookup. An unknown name leaves typeCode at kEnumUInt32.
        if (base != nullptr || !EnumStorageTypeFromName(text, &typeCode)) CountError();
    }
    EnumPtr enumeration = EnumBase::Create(m_enumName, typeCode);
    if (enumeration == nullptr) {
        CountError();
        return;
    }
    if (base != nullptr) {
        enumeration->SetBase(base);
        if (GetXmlAttribute(&element, "type", text)) CountError();
        if (GetXmlAttribute(&element, "invalid", text)) CountError();
    } else {
        if (GetXmlAttribute(&element, "type", text)) {
            if (text == "Bitfield") {
                enumeration->SetKind(kEnumBitfield);
            } else if (!(text == "Normal")) {
                CountError();
            }
        }
        if (GetXmlAttribute(&element, "invalid", text)) {
            if (text.empty()) {
                enumeration->ClearInvalid();
            } else {
                utf8string name = text;
                utf8string valueText;
                const char* bytes = text.c_str();
                // "NONE=7" splits into NONE and 7, "=7" gets the name INVALID, and plain "NONE"
                // has an empty value text, which reads as 0.
                const char* equals = std::strchr(bytes, '=');
                if (equals != nullptr) {
                    name = utf8string(bytes, static_cast<size_t>(equals - bytes));
                    if (name.empty()) name = "INVALID";
                    valueText = equals + 1;
                }
                uint64_t value = 0;
                if (!enumeration->ParseValueText(valueText, &value)) {
                    CountError();
                } else {
                    // A refusal counts no error.
                    enumeration->SetInvalid(name, value);
                }
            }
        }
    }
    uint64_t number = 0;
    // Comes after the base and the invalid entry, because SetBase and SetInvalid also set the next
    // value and would overwrite the start.
    if (GetXmlAttribute(&element, "start", text) && enumeration->ParseNumberText(text, &number)) {
        enumeration->SetNext(number);
    }
    if (GetXmlAttribute(&element, "max", text) && enumeration->ParseNumberText(text, &number)) {
        if (enumeration->IsMaxAboveNext()) {
            enumeration->SetMax(number);
        } else {
            CountError();
        }
    }
    m_building = enumeration;
}

void EnumFileReader::ParseItem(const TiXmlElement& element) {
    if (m_building == nullptr) {
        CountError();
        return;
    }
    utf8string name;
    if (!GetXmlAttribute(&element, "name", name) || name.empty()) {
        // A nameless item is no error: it uses up a number, so in a normal enumeration after value
        // 3 the next named item gets 5.
        m_building->SkipSlot();
        return;
    }
    utf8string valueText;
    // An item without a value attribute keeps this automatic number; an empty value reads as 0
    // instead, because ParseValueText accepts it.
    uint64_t value = m_building->GetNext();
    if (GetXmlAttribute(&element, "value", valueText) &&
        !m_building->ParseValueText(valueText, &value)) {
        CountError();
        return;
    }
    if (m_building->AddItem(name, value) != kEnumAdded) CountError();
}

void EnumFileReader::ParseAlias(const TiXmlElement& element) {
    utf8string name;
    utf8string valueText;
    if (m_building == nullptr || !GetXmlAttribute(&element, "name", name) ||
        !GetXmlAttribute(&element, "value", valueText)) {
        CountError();
        return;
    }
    uint64_t value = 0;
    if (m_building->FindValue(valueText.c_str(), &value)) {
        if (!m_building->AddAlias(name, value)) CountError();
        return;
    }
    std::vector<utf8string, StdAllocator<utf8string>> parts;
    valueText.split("|", parts);
    if (parts.empty()) {
        CountError();
        return;
    }
    uint64_t combined = 0;
    for (const utf8string& part : parts) {
        uint64_t partValue = 0;
        // One unknown part gives up the whole alias, so no partly combined value is added.
        if (!m_building->FindValue(part.c_str(), &partValue)) {
            CountError();
            return;
        }
        combined |= partValue;
    }
    // A combination goes in as an item, so FindName gives this name for it and numbering goes on
    // from it. With A=1 and C=4, "A|C" gives 5; if 5 already has a name, AddItem refuses and an
    // error is counted.
    if (m_building->AddItem(name, combined) != kEnumAdded) CountError();
}

void EnumFileReader::FinishEnum() {
    // Null after a header that failed, whose error is already counted.
    if (m_building == nullptr) return;
    if (m_manager != nullptr && m_manager->AddEnum(m_building)) {
        ++m_loadedCount;
    } else {
        CountError();
    }
    if (IEnumSink* sink = m_manager != nullptr ? m_manager->GetSink() : nullptr) {
        if (!sink->OnEnumFinished(m_building)) CountError();
    }
    m_building = nullptr;
}

}  // namespace tov
