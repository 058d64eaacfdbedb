// TQLocalization: the game's localised texts. A localised text is written
// "$[<id>]<English text>|<argument>|<argument>...": the id selects the
// translation in the localization tables, numbered placeholders "[n]" stand
// for the arguments, and brace escapes ("{B}", "{C}", "{L}", "{S}") write the
// characters a table cannot hold (no-break space, comma, line break,
// semicolon). A text no table holds shows as "#<id>#<English text>".
//
// One object exists per run; the music service owns it and forwards its text
// operations to it. Every text operation first writes the one current parse
// state (id, base text, arguments) and then reads it, so the operations must
// not be interleaved: main thread only, no nesting.
//
// Built so far: the texts, the table text format and the region. The loading
// of tables through the asset locator, the language choice and the Flash UI
// kit's translator come with the rest of the venue presentation.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class IConfigManager;
}

// The numbers are the table columns.
enum TQLanguage : int32_t { kLanguageEnglish = 1, kLanguageDutch = 7 };
enum TQRegion : int32_t {
    kRegionUnknown = 0,
    kRegionUSA = 1,
    kRegionEurope = 2,
    kRegionAsia = 3,
    kRegionUnset = 4,  // not yet known, as 0
};

class TQLocalization : public tov::IBase {
    TOV_DECLARE_CLASS(TQLocalization, 0x0701102B)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    TQLocalization() = default;

    // The settings "TQ.Region" is read from; null: none. The manager must
    // outlive its use.
    void SetConfig(const tov::IConfigManager* config) { m_config = config; }

    // ---- The current text: ParseLocText, AddArgument per further argument,
    // then GetText.
    // The id and base text of a localised text, its inline arguments in order.
    void ParseLocText(const tov::utf8string& text);
    void AddArgument(const tov::utf8string& argument);
    // The display text; true when a table holds the current id.
    bool GetText(tov::utf8string& out);
    // Any text: a localised one is parsed and shown; any other comes back as
    // it is (no translator of the UI kit is installed).
    tov::utf8string Localize(const tov::utf8string& text);
    // "PE_VO_<n>" or "VO_<n>" names the text with id n; false, leaving `out`
    // alone, for any other name.
    bool LocalizeVoiceOver(tov::utf8string& out, const tov::utf8string& eventName);

    int32_t GetCurrentId() const { return m_currentId; }
    const tov::utf8string& GetBaseText() const { return m_baseText; }
    const std::vector<tov::utf8string>& GetArguments() const { return m_arguments; }

    // ---- Tables.
    // A table file's text (up to its first NUL byte): one line per id, its
    // columns the languages. A file whose asset id was loaded before is
    // ignored; the first empty table slot is reused.
    void LoadTable(const char* text, size_t size, const tov::utf8string& assetId);
    size_t GetTableCount() const { return m_tables.size(); }
    // The language whose column the tables are read from (1 English).
    TQLanguage GetLanguage() const { return m_language; }
    // The current language's text ("de", ...): empty while no language was
    // chosen. Names the language's files, such as the activity feeds.
    const tov::utf8string& GetLanguageText() const { return m_languageText; }
    void SetLanguageText(const tov::utf8string& text) { m_languageText = text; }

    // ---- Region: "TQ.Region" when it is 1 to 3, read whenever the region
    // is still unknown (0 or 4).
    TQRegion GetRegion();

private:
    void ParseLocId();
    // Placeholders "[n]" replaced by argument n (dropped when n is out of
    // range), then the brace escapes resolved.
    tov::utf8string Substitute(const tov::utf8string& text) const;
    void DetermineRegion();

    const tov::IConfigManager* m_config = nullptr;
    int32_t m_currentId = -1;  // -1: none
    tov::utf8string m_baseText;
    std::vector<tov::utf8string> m_arguments;
    std::map<tov::utf8string, uint32_t> m_loadedFiles;          // asset id -> table slot
    std::vector<std::map<uint32_t, tov::utf8string>> m_tables;  // slot order
    TQLanguage m_language = kLanguageEnglish;
    tov::utf8string m_languageText;  // empty: no language chosen
    TQRegion m_region = kRegionUnknown;
};
