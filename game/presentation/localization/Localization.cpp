// The localised texts: parsing, placeholders, brace escapes, runs, the
// table text format and its loading, language and region, the kit's
// translator.
#include "game/presentation/localization/Localization.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/GenericAssetFactory.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(TQLocalization, tov::IBase)

namespace {

const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQLocalization> s_locatorHandler(
    tov::kAssetLocatorResultType, &TQLocalization::HandleAssetLocatorResponse);
const tov::MessageHandler<tov::AssetLoadResponse, TQLocalization> s_loadHandler(
    tov::AssetLoadResponse::kClassID, &TQLocalization::HandleAssetLoadResponse);
const tov::MessageHandler<tov::GenericAssetLoadResponse, TQLocalization> s_genericLoadHandler(
    tov::GenericAssetLoadResponse::kClassID, &TQLocalization::HandleGenericAssetLoadResponse);

// The asset-id property of a table entity.
constexpr uint32_t kTableAssetProperty = 0xEBECFB0E;
// The tag of table files in a package's metadata.
constexpr char kTableTag[] = "tunehall-loc";
// The table factory reads whole files (of at most this many bytes) and ends
// them with a NUL.
constexpr uint32_t kTableReadLimit = 0x4FFFFFF;

struct LanguageRecord {
    const char* platformName;
    const char* name;
    const char* secondName;
    const char* soundFolder;
};
// Index = language code - 1.
constexpr LanguageRecord kLanguages[] = {
    {"english", "English", "", "English(US)/"},
    {"french", "French", "French", "French(France)/"},
    {"spanish", "Spanish", "Spanish", "Spanish(Spain)/"},
    {"italian", "Italian", "Italian", "Italian/"},
    {"german", "German", "German", "German/"},
    {"japanese", "Japanese", "Japanese", "Japanese/"},
    // No voice of its own: the English lines.
    {"dutch", "Dutch", "Dutch", "English(US)/"},
};

const LanguageRecord& RecordOf(int32_t language) {
    const bool known = language >= kLanguageEnglish && language <= kLanguageDutch;
    return kLanguages[known ? language - 1 : 0];
}

void PostOnce(tov::MessageService* messages, tov::IMessage* message, const tov::Category& category) {
    const tov::IMessagePtr held(message);
    if (messages != nullptr) messages->PostNextTick(message, category, false);
}

// A C integer at the start of the bytes (leading blanks and a sign allowed,
// anything after the digits ignored); 0 when none is there, and for a number
// beyond 32 bits, which is no number.
long ReadInteger(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
    int64_t value = 0;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        value = value * 10 + (bytes[i] - '0');
        if (value > 0x80000000LL) return 0;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) return 0;
    return long(value);
}

// Ids are positive 32-bit numbers; anything else names no text.
bool IsTextId(long value) {
    return value > 0 && value <= 0x7FFFFFFFL;
}

tov::utf8string MissingText(int32_t id, const tov::utf8string& baseText) {
    return tov::utf8string(tov::utf8string::kFormatted, "#%d#%s", id, baseText.c_str());
}

// The replacement of a brace escape by its letter; nothing for any other.
std::string_view EscapeOf(char letter) {
    switch (letter) {
        case 'B':
            return "\xC2\xA0";
        case 'C':
            return ",";
        case 'L':
            return "\n";
        case 'S':
            return ";";
        default:
            return {};
    }
}

// The first `letter` in [from, end), else end. Texts are a few dozen bytes:
// a plain loop beats the library's vector search, whose set-up dominates at
// that length.
const char* FindByte(const char* from, const char* end, char letter) {
    while (from < end && *from != letter) ++from;
    return from;
}

// The brace-escape pass, fed the placed text piece by piece (the table's
// words and the arguments in order), so the display text is written once
// without an intermediate string. It sees the same bytes in the same order
// as a pass over the whole placed text would: "{X" writes X's replacement
// and skips to the next "}" (an argument's included); a "{" without a
// closing "}" ends the text after its letter; a "{" that is the last byte
// stays.
class EscapeWriter {
public:
    explicit EscapeWriter(tov::utf8string& out) : m_out(out) {}
    void Feed(std::string_view piece) {
        const char* at = piece.data();
        const char* const end = at + piece.size();
        while (at < end) {
            if (m_state == State::kCopying) {
                const char* brace = FindByte(at, end, '{');
                m_out.append(at, size_t(brace - at));
                if (brace == end) return;
                at = brace + 1;
                m_state = State::kOpened;
            } else if (m_state == State::kOpened) {
                const std::string_view replacement = EscapeOf(*at);
                m_out.append(replacement.data(), replacement.size());
                // The letter itself may close the escape ("{}").
                m_state = *at == '}' ? State::kCopying : State::kSkipping;
                ++at;
            } else {
                const char* close = FindByte(at, end, '}');
                if (close == end) return;
                at = close + 1;
                m_state = State::kCopying;
            }
        }
    }
    // A "{" that ended the text is written as it stands.
    void Finish() {
        if (m_state == State::kOpened) m_out.push_back('{');
    }

private:
    enum class State { kCopying, kOpened, kSkipping };
    tov::utf8string& m_out;
    State m_state = State::kCopying;
};

// The placeholder walk of a text: `piece(before, n)` for the words before
// each "[n]" (n its number, 0 when it reads as none; a "]" missing ends the
// placeholder at the text's end), then `piece(rest, 0)` for the words after
// the last. A "[" that is the last byte stays in the words.
template <typename Piece>
void WalkPlaceholders(std::string_view text, Piece&& piece) {
    const char* const end = text.data() + text.size();
    const char* copy = text.data();
    const char* open = FindByte(copy, end, '[');
    while (open + 1 < end) {
        const char* close = FindByte(open + 1, end, ']');
        const long n = ReadInteger(std::string_view(open + 1, size_t(close - open - 1)));
        piece(std::string_view(copy, size_t(open - copy)), n >= 1 ? n : 0);
        copy = close == end ? end : close + 1;
        open = FindByte(copy, end, '[');
    }
    piece(std::string_view(copy, size_t(end - copy)), 0L);
}

// Runs of CR and LF separate the lines; parsing ends at the first empty line,
// which only a text that starts with a line break meets before its end.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end == start) return;
        visit(text.substr(start, end - start));
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string_view::npos) return;
    }
}

// The text of a column (1 = the first after the id): up to the next comma
// or the end of the line; empty when the line has fewer columns.
std::string_view ColumnOf(std::string_view line, int32_t column) {
    size_t comma = std::string_view::npos;
    size_t from = 0;
    for (int32_t k = 0; k < column; ++k) {
        comma = line.find(',', from);
        if (comma == std::string_view::npos) return {};
        from = comma + 1;
    }
    const size_t end = line.find(',', from);
    return line.substr(from, end == std::string_view::npos ? line.size() - from : end - from);
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

//===-- [Translator] ------------------------------------------------------===//

TQLocalizationTranslator::TQLocalizationTranslator(TQLocalization* owner,
                                                   uikit::Translator* fallback)
    : m_owner(owner), m_fallback(uikit::Ptr<uikit::Translator>::Share(fallback)) {}

bool TQLocalizationTranslator::Translate(const char* key, std::string* out) {
    if (key == nullptr || out == nullptr) return false;
    if (key[0] == '$' && key[1] == '[' && m_owner != nullptr) {
        m_owner->ParseLocView(key);
        m_owner->GetText(m_text);
        out->assign(m_text.c_str(), m_text.size());
        return true;
    }
    return m_fallback && m_fallback->Translate(key, out);
}

void TQLocalizationTranslator::SetFallback(uikit::Translator* fallback) {
    if (fallback == this) return;
    m_fallback = uikit::Ptr<uikit::Translator>::Share(fallback);
}

//===-- [Life cycle] ------------------------------------------------------===//

namespace {

// The run's localization, named by the music service that owns it.
TQLocalization* s_global = nullptr;

}  // namespace

void TQLocalization::SetGlobal(TQLocalization* localization) {
    s_global = localization;
}

TQLocalizationTranslator* TQLocalization::GetGlobalTranslator() {
    return s_global != nullptr ? s_global->GetTranslator() : nullptr;
}

bool TQLocalization::InstallTranslator(uikit::Loader* loader,
                                       TQLocalizationTranslator* translator) {
    if (loader == nullptr || translator == nullptr) return false;
    auto* installed = static_cast<uikit::Translator*>(loader->GetState(uikit::kStateTranslator));
    if (installed == translator) return false;
    // The earlier one (the font set's fixed texts) keeps answering what is
    // not a localised text.
    translator->SetFallback(installed);
    loader->SetState(uikit::kStateTranslator, translator);
    return true;
}

TQLocalization::TQLocalization()
    : m_loadCategory(tov::AssetLocatorService::MakeResponseCategory()),
      m_locatorCategory(tov::AssetLocatorService::MakeResponseCategory()) {}

TQLocalization::~TQLocalization() {
    if (m_translator) m_translator->Detach();
    if (s_global == this) s_global = nullptr;
}

int32_t TQLocalization::Init() {
    if (m_initialised) return 2;
    uikit::Loader* loader = m_ports.kitLoader ? m_ports.kitLoader() : nullptr;
    if (loader == nullptr) return 1;
    GetTranslator()->Release();
    if (m_languageName.empty()) DetermineLanguage();
    Subscribe(true);
    m_initialised = true;
    // Files asked for before the answers were listened to.
    std::vector<tov::utf8string> waiting;
    waiting.swap(m_waitingLocates);
    for (const tov::utf8string& assetId : waiting) {
        m_askedFiles.erase(assetId);
        SendLocate(assetId);
    }
    return 2;
}

TQLocalizationTranslator* TQLocalization::GetTranslator() {
    if (!m_translator)
        m_translator = uikit::Ptr<TQLocalizationTranslator>::Adopt(
            new TQLocalizationTranslator(this, nullptr));
    m_translator->AddRef();
    return m_translator.Get();
}

void TQLocalization::Shutdown() {
    if (m_translator) {
        m_translator->Detach();
        // The kit gets its earlier translator back when ours is still the
        // installed one.
        uikit::Loader* loader = m_ports.kitLoader ? m_ports.kitLoader() : nullptr;
        if (loader != nullptr && loader->GetState(uikit::kStateTranslator) == m_translator.Get())
            loader->SetState(uikit::kStateTranslator, m_translator->GetFallback());
        m_translator.Reset();
    }
    Subscribe(false);
    m_initialised = false;
}

void TQLocalization::Subscribe(bool on) {
    auto* messages =
        m_services != nullptr ? m_services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (on && m_loadFactory == nullptr) {
        if (messages != nullptr) messages->Subscribe(this, &m_locatorCategory, 0, false);
        m_loadFactory = new tov::GenericAssetFactory(true, kTableReadLimit);
        if (!tov::AssetFactoryManager::RegisterAssetFactory(m_loadCategory, m_loadFactory.Get()))
            TOV_LOG(tov::kLogErr1, "localization: the table factory was refused");
        if (messages != nullptr) messages->Subscribe(this, &m_loadCategory, 0, false);
    } else if (!on && m_loadFactory != nullptr) {
        tov::AssetFactoryManager::UnregisterAssetFactory(m_loadCategory);
        m_loadFactory = nullptr;
        if (messages != nullptr) {
            messages->Unsubscribe(this, &m_locatorCategory, false);
            messages->Unsubscribe(this, &m_loadCategory, false);
        }
    }
}

//===-- [Texts] -----------------------------------------------------------===//

void TQLocalization::ParseLocText(const tov::utf8string& text) {
    ParseLocView(std::string_view(text.c_str(), text.size()));
}

void TQLocalization::ParseLocView(std::string_view whole) {
    const char* const end = whole.data() + whole.size();
    const char* const bar = FindByte(whole.data(), end, '|');
    std::string_view base(whole.data(), size_t(bar - whole.data()));
    // The id is read from the view, so the base text is stored once, already
    // without its "$[<id>]".
    m_currentId = -1;
    if (base.size() >= 3 && base[0] == '$' && base[1] == '[') {
        const long id = ReadInteger(base.substr(2));
        if (IsTextId(id)) {
            m_currentId = int32_t(id);
            const char* close = FindByte(base.data() + 2, bar, ']');
            if (close != bar) base = std::string_view(close + 1, size_t(bar - close - 1));
        }
    }
    m_argumentCount = 0;
    m_bracedArguments = false;
    if (bar != end) {
        const char* start = bar + 1;
        for (;;) {
            const char* next = FindByte(start, end, '|');
            AppendArgument(std::string_view(start, size_t(next - start)));
            if (next == end) break;
            start = next + 1;
        }
    }
    // Last: the text may be the base text itself (assign copes with that).
    m_baseText.assign(base.data(), base.size());
}

void TQLocalization::AppendArgument(std::string_view argument) {
    const char* const end = argument.data() + argument.size();
    if (FindByte(argument.data(), end, '{') != end || FindByte(argument.data(), end, '}') != end)
        m_bracedArguments = true;
    if (m_argumentCount < m_arguments.size())
        m_arguments[m_argumentCount].assign(argument.data(), argument.size());
    else
        m_arguments.emplace_back(argument);
    ++m_argumentCount;
}

void TQLocalization::AddArgument(const tov::utf8string& argument) {
    AppendArgument(std::string_view(argument.c_str(), argument.size()));
}

bool TQLocalization::GetText(tov::utf8string& out) {
    const IndexEntry* entry = m_currentId > 0 ? FindIndexEntry(uint32_t(m_currentId)) : nullptr;
    out.clear();
    if (entry == nullptr || entry->size == 0) {
        // "#<id>#" holds no bracket or brace: the base text alone is placed.
        char id[16];
        const int length = std::snprintf(id, sizeof(id), "#%d#", int(m_currentId));
        out.append(id, size_t(length));
        SubstituteInto(std::string_view(m_baseText.c_str(), m_baseText.size()), out);
        return entry != nullptr;
    }
    if (entry->prepared && m_argumentCount == 0) {
        // Without arguments the brackets stay: the escapes were all there was.
        out.append(m_prepared.data() + entry->resolved, entry->resolvedSize);
        return true;
    }
    if (entry->split && !m_bracedArguments) {
        const char* prepared = m_prepared.data();
        for (const TextPiece& piece :
             std::span<const TextPiece>(m_pieces.data() + entry->firstPiece, entry->pieceCount)) {
            out.append(prepared + piece.offset, piece.size);
            if (piece.argument >= 1 && piece.argument <= m_argumentCount) {
                const tov::utf8string& argument = m_arguments[piece.argument - 1];
                out.append(argument.data(), argument.size());
            }
        }
        return true;
    }
    // Substituted straight from the table's text: no copy of it first.
    SubstituteInto(std::string_view(entry->text, entry->size), out);
    return true;
}

void TQLocalization::SubstituteInto(std::string_view source, tov::utf8string& out) {
    EscapeWriter writer(out);
    // Without arguments the brackets stay as they are.
    if (m_argumentCount == 0) {
        writer.Feed(source);
    } else {
        WalkPlaceholders(source, [&](std::string_view words, long n) {
            writer.Feed(words);
            if (n >= 1 && size_t(n) <= m_argumentCount) {
                const tov::utf8string& argument = m_arguments[size_t(n) - 1];
                writer.Feed(std::string_view(argument.c_str(), argument.size()));
            }
        });
    }
    writer.Finish();
}

void TQLocalization::GetTextRun(std::vector<tov::utf8string>& out) {
    out.clear();
    if (m_currentId <= 0) return;
    for (const auto& table : m_tables) {
        auto entry = table.find(uint32_t(m_currentId));
        if (entry == table.end()) continue;
        for (;;) {
            out.push_back(entry->second.empty() ? MissingText(int32_t(entry->first), m_baseText)
                                                : entry->second);
            const uint32_t id = entry->first;
            ++entry;
            if (entry == table.end() || entry->first != id + 1) return;
        }
    }
    out.emplace_back(tov::utf8string::kFormatted, "$[%d]%s", m_currentId, m_baseText.c_str());
}

tov::utf8string TQLocalization::Localize(const tov::utf8string& text) {
    // Built in a kept buffer and copied once at its length: built straight
    // into a new string, the pieces' appends grew it several times.
    Localize(text, m_returned);
    return tov::utf8string(m_returned.data(), m_returned.size());
}

void TQLocalization::Localize(const tov::utf8string& text, tov::utf8string& out) {
    if (text.size() > 1 && text.c_str()[0] == '$' && text.c_str()[1] == '[') {
        ParseLocView(std::string_view(text.c_str(), text.size()));
        GetText(out);
        return;
    }
    // Texts of any length pass whole: the kit's translator takes UTF-8.
    uikit::Loader* loader = m_ports.kitLoader ? m_ports.kitLoader() : nullptr;
    auto* translator = loader != nullptr
                           ? static_cast<uikit::Translator*>(loader->GetState(uikit::kStateTranslator))
                           : nullptr;
    m_translated.clear();
    if (translator != nullptr && translator->Translate(text.c_str(), &m_translated))
        out.assign(m_translated.data(), m_translated.size());
    else
        out.assign(text.c_str(), text.size());
}

bool TQLocalization::LocalizeVoiceOver(tov::utf8string& out, const tov::utf8string& eventName) {
    m_baseText = eventName;
    m_argumentCount = 0;
    m_currentId = -1;
    const std::string_view name(eventName.c_str(), eventName.size());
    if (name.size() < 4) return false;
    long id = 0;
    if (name.starts_with("PE_VO_")) {
        id = ReadInteger(name.substr(6));
    } else if (name.starts_with("VO_")) {
        id = ReadInteger(name.substr(3));
    }
    if (!IsTextId(id)) return false;
    m_currentId = int32_t(id);
    return GetText(out);
}

//===-- [Tables] ----------------------------------------------------------===//

void TQLocalization::LoadTable(const char* text, size_t size, const tov::utf8string& assetId) {
    if (text == nullptr || m_loadedFiles.count(assetId) != 0) return;
    m_askedFiles.erase(assetId);
    // Logged when it enters: the run's console shows which table came.
    TOV_LOG(tov::kLogLvl0, "localization: table %s loaded for language %d", assetId.c_str(),
            int(m_language));
    size_t slot = 0;
    while (slot < m_tables.size() && !m_tables[slot].empty()) ++slot;
    if (slot == m_tables.size()) m_tables.emplace_back();
    m_loadedFiles[assetId] = uint32_t(slot);
    std::map<uint32_t, tov::utf8string>& table = m_tables[slot];
    const std::string_view data(text, strnlen(text, size));
    size_t refused = 0;
    ForEachLine(data, [&](std::string_view line) {
        const long id = ReadInteger(line);
        if (!IsTextId(id)) return;
        std::string_view column = ColumnOf(line, m_language);
        if (!IsUtf8(column)) {
            column = {};
            ++refused;
        }
        table[uint32_t(id)] = tov::utf8string(column);
    });
    if (refused > 0)
        TOV_LOG(tov::kLogErr1, "localization: %zu texts of %s are no UTF-8 and stay empty", refused,
                assetId.c_str());
    RebuildIndex();
}

void TQLocalization::RebuildIndex() {
    size_t count = 0;
    size_t bytes = 0;
    for (const auto& table : m_tables) {
        count += table.size();
        for (const auto& entry : table) bytes += entry.second.size();
    }
    // At most half full: a missing id meets an empty entry within a few steps.
    size_t capacity = 16;
    uint32_t bits = 4;
    for (; capacity < 2 * count; capacity *= 2) ++bits;
    m_index.assign(capacity, IndexEntry{});
    m_indexMask = uint32_t(capacity - 1);
    m_indexShift = 32 - bits;
    m_prepared.clear();
    m_prepared.reserve(bytes);
    m_pieces.clear();
    for (const auto& table : m_tables) {
        for (const auto& [id, text] : table) {
            uint32_t at = IndexSlotOf(id);
            while (m_index[at].id != 0 && m_index[at].id != id) at = (at + 1) & m_indexMask;
            // The first slot that holds the id wins.
            if (m_index[at].id != 0) continue;
            m_index[at].id = id;
            m_index[at].size = uint32_t(text.size());
            m_index[at].text = text.c_str();
            PrepareEntry(m_index[at]);
        }
    }
}

namespace {

// Whether escaping the text before placing its arguments writes what
// placing before escaping writes (the display text's order), for arguments
// without braces: no escape, from its "{" to its "}", holds a "[", and no
// placeholder, from its "[" to its "]", holds a brace.
bool EscapesAndPlaceholdersApart(std::string_view text) {
    const char* const end = text.data() + text.size();
    for (const char* at = text.data();;) {
        const char* brace = FindByte(at, end, '{');
        if (brace + 1 >= end) break;
        const char* close = FindByte(brace + 1, end, '}');
        if (FindByte(brace + 1, close, '[') != close) return false;
        if (close == end) break;
        at = close + 1;
    }
    for (const char* at = text.data();;) {
        const char* open = FindByte(at, end, '[');
        if (open + 1 >= end) break;
        const char* close = FindByte(open + 1, end, ']');
        if (FindByte(open + 1, close, '{') != close || FindByte(open + 1, close, '}') != close)
            return false;
        if (close == end) break;
        at = close + 1;
    }
    return true;
}

}  // namespace

void TQLocalization::PrepareEntry(IndexEntry& entry) {
    // Offsets are 32 bits; beyond them a text is placed and escaped at each call.
    if (m_prepared.size() + entry.size > 0xFFFFFFFFu ||
        m_pieces.size() + entry.size + 1 > 0xFFFFFFFFu)
        return;
    entry.resolved = uint32_t(m_prepared.size());
    EscapeWriter writer(m_prepared);
    writer.Feed(std::string_view(entry.text, entry.size));
    writer.Finish();
    entry.resolvedSize = uint32_t(m_prepared.size() - entry.resolved);
    entry.prepared = true;
    if (!EscapesAndPlaceholdersApart(std::string_view(entry.text, entry.size))) return;
    // The placeholder pass over the resolved text, its pieces recorded.
    entry.firstPiece = uint32_t(m_pieces.size());
    const char* const base = m_prepared.data();
    const std::string_view resolved(base + entry.resolved, entry.resolvedSize);
    WalkPlaceholders(resolved, [&](std::string_view words, long n) {
        m_pieces.push_back({uint32_t(words.data() - base), uint32_t(words.size()), uint32_t(n)});
    });
    // A text of more placeholders than a count holds is placed at each call.
    if (m_pieces.size() - entry.firstPiece > 0xFFFFu) {
        m_pieces.resize(entry.firstPiece);
        return;
    }
    entry.pieceCount = uint16_t(m_pieces.size() - entry.firstPiece);
    entry.split = true;
}

const TQLocalization::IndexEntry* TQLocalization::FindIndexEntry(uint32_t id) const {
    if (m_index.empty()) return nullptr;
    for (uint32_t at = IndexSlotOf(id);; at = (at + 1) & m_indexMask) {
        const IndexEntry& entry = m_index[at];
        if (entry.id == id) return &entry;
        if (entry.id == 0) return nullptr;
    }
}

void TQLocalization::LoadTablesFromGraph(const tov::AssetWebGraph& graph) {
    tov::AssetWebTripleList tagged;
    graph.Find(tov::AssetWebTriple(tov::utf8string(), tov::utf8string(tov::kAssetWebTag),
                                   tov::utf8string(kTableTag), tov::kAssetWebAny, tov::kAssetWebURI,
                                   tov::kAssetWebLiteral),
               tagged);
    for (const tov::AssetWebTriple& tag : tagged) {
        tov::AssetWebTripleList paths;
        graph.Find(tov::AssetWebTriple(tag.subject, tov::utf8string(tov::kAssetWebRelPath),
                                       tov::utf8string(), tag.subjectKind, tov::kAssetWebURI,
                                       tov::kAssetWebAny),
                   paths);
        for (const tov::AssetWebTriple& path : paths)
            if (!path.subject.empty()) SendLocate(path.subject);
    }
}

namespace {

tov::utf8string TableAssetOf(tun::Entity& entity) {
    tov::AssetID id;
    if (entity.GetPropertyValue(kTableAssetProperty, &id, tun::AssetIDType::kDataType) != 0)
        return tov::utf8string();
    return id.urn;
}

}  // namespace

void TQLocalization::LoadTableForEntity(tun::Entity& entity) {
    const tov::utf8string assetId = TableAssetOf(entity);
    if (!assetId.empty()) SendLocate(assetId);
}

void TQLocalization::UnloadTableForEntity(tun::Entity& entity) {
    UnloadTable(TableAssetOf(entity));
}

void TQLocalization::UnloadTable(const tov::utf8string& assetId) {
    if (assetId.empty()) return;
    // A file whose answer never came is asked for again when it comes back.
    m_askedFiles.erase(assetId);
    const auto loaded = m_loadedFiles.find(assetId);
    if (loaded == m_loadedFiles.end()) return;
    if (loaded->second < m_tables.size()) m_tables[loaded->second].clear();
    // Forgotten with its slot: the slot may hold another file next.
    m_loadedFiles.erase(loaded);
    RebuildIndex();
}

void TQLocalization::SendLocate(const tov::utf8string& assetId) {
    if (m_loadedFiles.count(assetId) != 0 || !m_askedFiles.insert(assetId).second) return;
    if (!m_initialised) {
        m_waitingLocates.push_back(assetId);
        return;
    }
    if (m_ports.locate) {
        m_ports.locate(assetId, m_locatorCategory);
        return;
    }
    // Any locator of the run (the program's, a tool's or a test's) answers.
    auto* locator = m_services != nullptr
                        ? tov::QueryInterfaceAs<tov::IAssetLocatorService>(
                              m_services->GetSystemService(tov::kAssetLocatorServiceClassID))
                        : nullptr;
    if (locator != nullptr) locator->Locate(assetId, m_locatorCategory, 0);
}

void TQLocalization::HandleAssetLocatorResponse(tov::AssetLocatorResponse* message,
                                                const tov::Category& category) {
    if (message == nullptr || category != m_locatorCategory) return;
    const auto& locations = message->GetLocations();
    if (locations.empty()) return;
    auto* messages =
        m_services != nullptr ? m_services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    tov::SmartPointer<tov::AssetLoadRequest> request(new tov::AssetLoadRequest(
        locations.begin()->first, m_loadCategory, tov::utf8string(), true, false, false));
    PostOnce(messages, request.Get(), tov::AssetFactoryManagerCategory);
}

void TQLocalization::HandleAssetLoadResponse(tov::AssetLoadResponse* message,
                                             const tov::Category& category) {
    if (message == nullptr || category != m_loadCategory) return;
    const auto* generic = tov::QueryInterfaceAs<tov::GenericAssetLoadResponse>(message);
    if (generic == nullptr || generic->GetData() == nullptr) return;
    LoadTable(reinterpret_cast<const char*>(generic->GetData()), generic->GetDataSize(),
              message->GetURN());
}

void TQLocalization::HandleGenericAssetLoadResponse(tov::GenericAssetLoadResponse* message,
                                                    const tov::Category& category) {
    HandleAssetLoadResponse(message, category);
}

//===-- [Language and region] ---------------------------------------------===//

const char* TQLocalization::GetSoundFolder(TQLanguage language) {
    return RecordOf(language).soundFolder;
}

const tov::utf8string& TQLocalization::GetLanguageName() {
    if (m_languageName.empty()) {
        // Asked before the run's settings are attached (a movie's fonts as the
        // UI starts): the default's name, the choice still open.
        if (m_config == nullptr && !m_ports.platformLanguage) {
            m_defaultName = RecordOf(kLanguageEnglish).name;
            return m_defaultName;
        }
        DetermineLanguage();
    }
    return m_languageName;
}

void TQLocalization::DetermineLanguage() {
    long chosen = 0;
    if (m_config != nullptr) {
        const tov::utf8string text = m_config->GetValueString("TQ.Language");
        chosen = ReadInteger(std::string_view(text.c_str(), text.size()));
        // A setting that names no language is said, not silently replaced.
        if (!text.empty() && (chosen < kLanguageEnglish || chosen > kLanguageDutch))
            TOV_LOG(tov::kLogErr1,
                    "localization: TQ.Language \"%s\" is no language number (1 to 7); the "
                    "platform's language or English",
                    text.c_str());
    }
    if (chosen >= kLanguageEnglish && chosen <= kLanguageDutch) {
        m_language = TQLanguage(chosen);
    } else if (m_ports.platformLanguage) {
        const std::string name = m_ports.platformLanguage();
        for (int32_t code = kLanguageEnglish; code <= kLanguageDutch; ++code)
            if (name == RecordOf(code).platformName) m_language = TQLanguage(code);
    }
    const LanguageRecord& record = RecordOf(m_language);
    if (m_ports.setSoundLanguage) m_ports.setSoundLanguage(record.soundFolder);
    m_languageName = record.name;
    m_secondLanguageName = record.secondName;
}

TQRegion TQLocalization::GetRegion() {
    if (m_region == kRegionUnknown || m_region == kRegionUnset) DetermineRegion();
    return m_region;
}

void TQLocalization::DetermineRegion() {
    if (m_config != nullptr) {
        const tov::utf8string text = m_config->GetValueString("TQ.Region");
        const long region = ReadInteger(std::string_view(text.c_str(), text.size()));
        if (region >= kRegionUSA && region <= kRegionAsia) {
            m_region = TQRegion(region);
            return;
        }
        if (!text.empty() && !m_regionSettingRefused) {
            m_regionSettingRefused = true;
            TOV_LOG(tov::kLogErr1,
                    "localization: TQ.Region \"%s\" is no region number (%d to %d); the "
                    "platform's country decides",
                    text.c_str(), int(kRegionUSA), int(kRegionAsia));
        }
    }
    if (!m_ports.platformCountry) return;
    const std::string country = m_ports.platformCountry();
    if (country.size() == 2 && (country[0] == 'J' || country[0] == 'j') &&
        (country[1] == 'P' || country[1] == 'p'))
        m_region = kRegionAsia;
}
