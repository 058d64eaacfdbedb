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
// Tables arrive through the asset locator: the files a mounted package's
// metadata tags "tunehall-loc", and the file a table entity names. Each file
// takes one table slot; lower slots win.
//
// The language (the tables' column) comes from "TQ.Language", else the
// platform's game language; it also picks the sound engine's language
// folder. The UI kit's translator answers the movies' "$[" texts from here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uikit/Kit.h"
#include "tov/Messages/Category.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class AssetLoadResponse;
class AssetLocatorResponse;
class AssetWebGraph;
class GenericAssetFactory;
class GenericAssetLoadResponse;
class IConfigManager;
class ServiceManager;
}  // namespace tov
namespace tun {
class Entity;
}

// The numbers are the table columns.
enum TQLanguage : int32_t {
    kLanguageEnglish = 1,
    kLanguageFrench = 2,
    kLanguageSpanish = 3,
    kLanguageItalian = 4,
    kLanguageGerman = 5,
    kLanguageJapanese = 6,
    kLanguageDutch = 7,
};
enum TQRegion : int32_t {
    kRegionUnknown = 0,
    kRegionUSA = 1,
    kRegionEurope = 2,
    kRegionAsia = 3,
    kRegionUnset = 4,  // not yet known, as 0
};

class TQLocalization;

// The UI kit's translator while the localization runs: "$[" keys are the
// localization's texts, every other key goes to the translator that was
// installed before (the font configurations' fixed texts).
class TQLocalizationTranslator final : public uikit::Translator {
public:
    TQLocalizationTranslator(TQLocalization* owner, uikit::Translator* fallback);
    bool Translate(const char* key, std::string* out) override;
    // The owner goes before the translator can: its keys then all go on.
    void Detach() { m_owner = nullptr; }
    uikit::Translator* GetFallback() const { return m_fallback.Get(); }
    // The translator other keys go to (one reference held); itself is none.
    void SetFallback(uikit::Translator* fallback);

private:
    TQLocalization* m_owner;  // null once detached
    uikit::Ptr<uikit::Translator> m_fallback;
    tov::utf8string m_text;  // the last answer, its buffer reused
};

// What the localization asks of the world around it; any may be empty.
struct TQLocalizationPorts {
    // The platform's game language ("french") and the country of the user's
    // address ("JP"); empty when the platform's interface is not there.
    std::function<std::string()> platformLanguage;
    std::function<std::string()> platformCountry;
    // The sound engine's language folder ("French(France)/").
    std::function<void(const char* folder)> setSoundLanguage;
    // The UI kit's loader of the Flash UI service; null while there is none.
    std::function<uikit::Loader*()> kitLoader;
    // Asks for a file's location, answered on the category; empty: the run's
    // asset locator.
    std::function<void(const tov::utf8string& assetId, const tov::Category& category)> locate;
};

class TQLocalization : public tov::IBase {
    TOV_DECLARE_CLASS(TQLocalization, 0x0701102B)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    TQLocalization();
    ~TQLocalization() override;
    TQLocalization(const TQLocalization&) = delete;
    TQLocalization& operator=(const TQLocalization&) = delete;

    // The settings "TQ.Language" and "TQ.Region" are read from; null: none.
    // The manager must outlive its use.
    void SetConfig(const tov::IConfigManager* config) { m_config = config; }
    // The message service, locator and factory manager of the run; must
    // outlive Shutdown.
    void SetServices(tov::ServiceManager* services) { m_services = services; }
    void SetPorts(TQLocalizationPorts ports) { m_ports = std::move(ports); }

    // 1 while the UI kit's loader is not there yet (call again next frame),
    // 2 once the translator exists, the language is chosen and the table
    // answers are listened to. The Flash UI service installs the translator
    // (GetGlobalTranslator).
    int32_t Init();
    // Gives the kit its earlier translator back and stops listening.
    void Shutdown();
    bool IsInitialised() const { return m_initialised; }

    // ---- The current text: ParseLocText, AddArgument per further argument,
    // then GetText.
    // The id and base text of a localised text, its inline arguments in order.
    void ParseLocText(const tov::utf8string& text);
    void AddArgument(const tov::utf8string& argument);
    // The display text; true when a table holds the current id.
    bool GetText(tov::utf8string& out);
    // The stored texts of the ids that follow the current id without a gap,
    // the current one first, as stored (no placeholders or escapes). An id
    // no table holds gives one text, "$[<id>]<base text>".
    void GetTextRun(std::vector<tov::utf8string>& out);
    // Any text: a localised one is parsed and shown; any other goes through
    // the UI kit's installed translator, and comes back as it is when that
    // has no answer (or there is none).
    tov::utf8string Localize(const tov::utf8string& text);
    // The same into the caller's string, whose buffer is reused: a text
    // shown every frame takes no heap block.
    void Localize(const tov::utf8string& text, tov::utf8string& out);
    // "PE_VO_<n>" or "VO_<n>" names the text with id n; false, leaving `out`
    // alone, for any other name.
    bool LocalizeVoiceOver(tov::utf8string& out, const tov::utf8string& eventName);

    int32_t GetCurrentId() const { return m_currentId; }
    const tov::utf8string& GetBaseText() const { return m_baseText; }
    std::span<const tov::utf8string> GetArguments() const {
        return {m_arguments.data(), m_argumentCount};
    }

    // ---- Tables.
    // A table file's text (up to its first NUL byte): one line per id, its
    // columns the languages. A file whose asset id was loaded before is
    // ignored; the first empty table slot is reused.
    void LoadTable(const char* text, size_t size, const tov::utf8string& assetId);
    size_t GetTableCount() const { return m_tables.size(); }
    size_t GetEntryCount(size_t slot) const { return slot < m_tables.size() ? m_tables[slot].size() : 0; }
    // Asks the locator for every file the graph tags "tunehall-loc" that has
    // a relative path.
    void LoadTablesFromGraph(const tov::AssetWebGraph& graph);
    // The entity's table file (asset id property 0xebecfb0e); an unload
    // empties the file's slot and forgets the file, so a re-added entity
    // loads it again.
    void LoadTableForEntity(tun::Entity& entity);
    void UnloadTableForEntity(tun::Entity& entity);
    void UnloadTable(const tov::utf8string& assetId);
    // The answers: a location asks for the file, a loaded file becomes a table.
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* message, const tov::Category& category);
    void HandleAssetLoadResponse(tov::AssetLoadResponse* message, const tov::Category& category);
    void HandleGenericAssetLoadResponse(tov::GenericAssetLoadResponse* message,
                                        const tov::Category& category);
    const tov::Category& GetLocatorCategory() const { return m_locatorCategory; }
    const tov::Category& GetLoadCategory() const { return m_loadCategory; }

    // The language whose column the tables are read from (1 English).
    TQLanguage GetLanguage() const { return m_language; }
    // The language's name ("French"), chosen first when it is still empty.
    const tov::utf8string& GetLanguageName();
    // Empty for English, else the language's name.
    const tov::utf8string& GetSecondLanguageName() const { return m_secondLanguageName; }
    // The same name; names the language's files, such as the activity feeds.
    const tov::utf8string& GetLanguageText() { return GetLanguageName(); }
    void SetLanguageText(const tov::utf8string& text) { m_languageName = text; }
    // The sound engine's language folder of a language ("English(US)/" for
    // any number that is none).
    static const char* GetSoundFolder(TQLanguage language);
    // The translator, made on the first request; a reference added for the
    // caller.
    TQLocalizationTranslator* GetTranslator();
    // The translator of the run's localization (the object the music service
    // names with SetGlobal), a reference added; null while there is none.
    // The Flash UI service installs it into the kit's loader.
    static TQLocalizationTranslator* GetGlobalTranslator();
    // The music service names its object, and null before it goes. Main
    // thread only.
    static void SetGlobal(TQLocalization* localization);
    // The translator installed into the loader over the one installed there
    // now, which it hands the keys it does not answer; false (nothing
    // changed) without a loader or a translator, or when it is installed
    // already.
    static bool InstallTranslator(uikit::Loader* loader, TQLocalizationTranslator* translator);

    // ---- Region: "TQ.Region" when it is 1 to 3, read whenever the region
    // is still unknown (0 or 4).
    TQRegion GetRegion();

private:
    friend class TQLocalizationTranslator;
    // The text operations work on views and on buffers kept between calls:
    // a text shown every frame (a score label, a movie's field) takes no
    // heap block once the buffers have grown to its size.
    void ParseLocView(std::string_view text);
    void AppendArgument(std::string_view argument);
    // Appends the display text to out: placeholders "[n]" replaced by
    // argument n (dropped when n is out of range), then the brace escapes
    // resolved, in one pass.
    void SubstituteInto(std::string_view text, tov::utf8string& out);
    void DetermineRegion();
    void DetermineLanguage();
    void SendLocate(const tov::utf8string& assetId);
    void Subscribe(bool on);

    const tov::IConfigManager* m_config = nullptr;
    tov::ServiceManager* m_services = nullptr;
    TQLocalizationPorts m_ports;
    uikit::Ptr<TQLocalizationTranslator> m_translator;  // made by Init
    tov::SmartPointer<tov::GenericAssetFactory> m_loadFactory;
    tov::Category m_loadCategory;
    tov::Category m_locatorCategory;
    bool m_initialised = false;
    std::vector<tov::utf8string> m_waitingLocates;  // asked for before Init was done
    // Files asked for and not loaded yet: an entity the session meets twice
    // (when it is added, and in the scan after Init) asks for its file once.
    std::set<tov::utf8string> m_askedFiles;
    int32_t m_currentId = -1;  // -1: none
    tov::utf8string m_baseText;
    // The first m_argumentCount are the current arguments; the ones after
    // keep their buffers for the next text.
    std::vector<tov::utf8string> m_arguments;
    size_t m_argumentCount = 0;
    bool m_bracedArguments = false;  // a current argument holds "{" or "}"
    std::string m_translated;   // the kit translator's last answer, reused
    tov::utf8string m_returned;  // the returning Localize's text, built here then copied once
    std::map<tov::utf8string, uint32_t> m_loadedFiles;          // asset id -> table slot
    std::vector<std::map<uint32_t, tov::utf8string>> m_tables;  // slot order
    // Each id's text in the first slot that holds it, rebuilt as tables load
    // and unload: one look-up a text however many slots are loaded. Open
    // addressing over a power-of-two array, at most half full; the texts
    // are the tables' own bytes, which stay put until the next rebuild.
    //
    // Each text is also kept prepared: its brace escapes resolved (the whole
    // display text when there are no arguments), and, where no escape and
    // placeholder overlap, split at its placeholders, so a text whose
    // arguments hold no braces is written by appends alone.
    // 32 bytes, aligned: a look-up touches one cache line of the index.
    struct alignas(32) IndexEntry {
        uint32_t id = 0;    // 0: empty (ids start at 1)
        uint32_t size = 0;  // the stored text's bytes
        const char* text = nullptr;
        uint32_t resolved = 0;      // the escapes resolved: offset in m_prepared
        uint32_t resolvedSize = 0;  // and bytes
        uint32_t firstPiece = 0;    // in m_pieces
        uint16_t pieceCount = 0;
        bool prepared = false;  // false: placed and escaped at each call
        bool split = false;     // false: with arguments, placed and escaped at each call
    };
    // Words of a prepared text up to a placeholder, and the placeholder's
    // argument (0, or beyond the arguments given: nothing placed).
    struct TextPiece {
        uint32_t offset = 0;  // in m_prepared
        uint32_t size = 0;
        uint32_t argument = 0;
    };
    std::vector<IndexEntry> m_index;
    uint32_t m_indexMask = 0;    // the array's size - 1
    uint32_t m_indexShift = 0;   // 32 - log2 of the array's size
    tov::utf8string m_prepared;  // every entry's text with its escapes resolved
    std::vector<TextPiece> m_pieces;
    // Fibonacci hashing: neighbouring ids, the tables' usual run, spread.
    uint32_t IndexSlotOf(uint32_t id) const { return (id * 0x9E3779B1u) >> m_indexShift; }
    const IndexEntry* FindIndexEntry(uint32_t id) const;
    void PrepareEntry(IndexEntry& entry);
    void RebuildIndex();
    TQLanguage m_language = kLanguageEnglish;
    tov::utf8string m_languageName;  // empty: no language chosen
    tov::utf8string m_secondLanguageName;
    tov::utf8string m_defaultName;  // answered while nothing can choose yet
    TQRegion m_region = kRegionUnknown;
    bool m_regionSettingRefused = false;  // said once: the region is asked again and again
};
