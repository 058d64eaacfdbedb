// The padded parse of XML texts.
#include "tov/System/XmlText.h"

#include <cstring>

#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"

namespace tov {

bool ParseXmlText(TiXmlDocument& document, const char* text, const char* sourceName,
                  TiXmlEncoding encoding) {
    if (text == nullptr) text = "";
    const char* name = sourceName != nullptr ? sourceName : "XML text";
    constexpr size_t kPadding = 4;  // the longest UTF-8 sequence
    const size_t length = std::strlen(text);
    auto* padded = static_cast<char*>(Malloc(length + kPadding));
    if (padded == nullptr) {
        TOV_LOG(kLogErr1, "%s: no memory for %zu bytes of XML", name, length);
        return false;
    }
    std::memcpy(padded, text, length);
    std::memset(padded + length, 0, kPadding);
    document.Parse(padded, nullptr, encoding);
    Free(padded);
    return !document.Error();
}

}  // namespace tov
