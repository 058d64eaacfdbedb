// Font configurations: per interface language, which real fonts stand behind
// the movies' font aliases, which movie files give the glyphs and which fixed
// texts are replaced. The movie manager reads the configuration file once
// into a KyGFxFontConfigSet and applies one configuration at a time to the
// kit loader (its font library, font map and translator).
//
// The file is text, UTF-8 or UTF-16 by its byte-order mark, one statement a
// line:
//   [FontConfig "English"]            a section (a configuration)
//   fontlib "fonts_en.swf"            a movie whose fonts the library takes
//   map "$Title" = "Arial" Bold 0.9   an alias, its font, styles and scale
//   tr "Yes" = "Ja"                   a fixed text and its replacement
// Keywords and style words ignore case. An error stops the reading at its
// line with one message on the standard error stream; what was read before
// stays.
//
// Thread: the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "platform/uikit/Kit.h"

// The kit's translator: "$[" texts go to the game's localization, any other
// text is looked up in the configurations' translation map. One translator
// serves every configuration of a set, so "tr" lines of every section fill
// one map.
class KyGFxTranslator final : public uikit::Translator {
public:
    // The game's localization of a "$[" text; false when it has none.
    using Localizer = std::function<bool(const char* text, std::string* out)>;

    bool Translate(const char* key, std::string* out) override;
    void AddTranslation(const std::string& source, const std::string& translation) {
        m_translations[source] = translation;
    }
    void SetLocalizer(Localizer localizer) { m_localizer = std::move(localizer); }
    size_t GetTranslationCount() const { return m_translations.size(); }

private:
    std::unordered_map<std::string, std::string> m_translations;  // source -> its translation
    Localizer m_localizer;  // empty: "$[" texts are not translated
};

// One section of the file.
class KyGFxFontConfig final : public uikit::RefCounted {
public:
    explicit KyGFxFontConfig(std::string name, KyGFxTranslator* translator);

    const std::string& GetName() const { return m_name; }
    // Paths of the font movies, in file order.
    const std::vector<std::string>& GetFontLibFiles() const { return m_fontLibFiles; }
    void AddFontLibFile(std::string path) { m_fontLibFiles.push_back(std::move(path)); }
    // Null while the section has no "map" line.
    uikit::FontMap* GetFontMap() const { return m_fontMap.Get(); }
    uikit::FontMap* GetOrCreateFontMap();
    KyGFxTranslator* GetTranslator() const { return m_translator.Get(); }

private:
    std::string m_name;  // "Unnamed" for a section without one
    std::vector<std::string> m_fontLibFiles;
    uikit::Ptr<uikit::FontMap> m_fontMap;      // made at the first "map"
    uikit::Ptr<KyGFxTranslator> m_translator;  // the set's one translator
};

class KyGFxFontConfigSet : public KySharedObject {
public:
    explicit KyGFxFontConfigSet(uikit::Loader* loader = nullptr);
    ~KyGFxFontConfigSet() override;

    // Reads the file whole through the loader's file opener and, when it gave
    // at least one configuration, applies the first. False without a loader
    // or path, for a file that does not open or is empty, and for a file
    // without sections.
    bool Load(uikit::Loader* loader, const char* path);
    // Reads the text of a file at `path` (its folder names the font movies).
    // Errors stop the reading; what came before stays.
    void Parse(const std::string& text, const char* path);
    // The first configuration of exactly that name becomes current and goes
    // to the loader. False for a name no configuration has (the current one
    // stays).
    virtual bool Apply(const char* name);
    // The current configuration's name; "Default" while none is applied.
    virtual const char* GetCurrentName() const;
    KyGFxFontConfig* GetCurrent() const { return m_current; }
    const std::vector<uikit::Ptr<KyGFxFontConfig>>& GetConfigs() const { return m_configs; }
    KyGFxTranslator* GetTranslator() const { return m_translator.Get(); }

    // A file's bytes as UTF-8: a UTF-16 mark (either order) or a UTF-8 mark
    // is taken off; a UTF-16 text of odd length loses its last byte.
    static std::string DecodeText(const uint8_t* bytes, size_t size);
    // What a font mapping's style words give, starting from "no style"; the
    // warnings name `line`.
    static uint32_t CombineStyles(const std::vector<std::string>& words, int line);

private:
    uikit::Loader* m_loader;                             // the manager's; outlives the set
    KyGFxFontConfig* m_current = nullptr;                // one of m_configs, or null
    std::vector<uikit::Ptr<KyGFxFontConfig>> m_configs;  // file order
    uikit::Ptr<KyGFxTranslator> m_translator;
};
