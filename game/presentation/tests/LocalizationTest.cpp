// Localised texts: parsing, placeholders, brace escapes, tables, voice-over
// names and the region setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/presentation/localization/Localization.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/SmartPointer.h"

namespace {

class Texts : public testing::Test {
protected:
    // The asset id is the file's identity: a second load under the same id is not read, so a test
    // with two tables on one object must name them apart.
    void Load(const char* table, const char* assetId = "table") {
        texts->LoadTable(table, std::strlen(table), assetId);
    }
    // Arguments passed here follow those written inline after "|". The answer of GetText is
    // ignored, so a missing entry shows up as "#id#base" in the result instead of as a failure.
    std::string Show(const char* text, std::vector<const char*> arguments = {}) {
        texts->ParseLocText(text);
        for (const char* argument : arguments) texts->AddArgument(argument);
        tov::utf8string out;
        texts->GetText(out);
        return out.c_str();
    }

    tov::SmartPointer<TQLocalization> texts{new TQLocalization()};
};

TEST_F(Texts, ParsingGivesTheIdTheBaseTextAndTheInlineArgumentsInOrder) {
    // The empty piece between the two bars counts as an argument of its own, which gives "10", ""
    // and "20"; one added later takes the fourth place.
    texts->ParseLocText("$[42]Score: [1] of [2]|10||20");
    EXPECT_EQ(texts->GetCurrentId(), 42);
    EXPECT_STREQ(texts->GetBaseText().c_str(), "Score: [1] of [2]");
    ASSERT_EQ(texts->GetArguments().size(), 3u);
    EXPECT_STREQ(texts->GetArguments()[0].c_str(), "10");
    EXPECT_STREQ(texts->GetArguments()[1].c_str(), "");
    texts->AddArgument("30");
    ASSERT_EQ(texts->GetArguments().size(), 4u);
    EXPECT_STREQ(texts->GetArguments()[3].c_str(), "30");

    // Without a positive id the whole text stays the base text.
    for (const char* text : {"$[0]Zero", "$[-3]Minus", "$[x]Word", "Plain [1]"}) {
        SCOPED_TRACE(text);
        texts->ParseLocText(text);
        EXPECT_EQ(texts->GetCurrentId(), -1);
        EXPECT_STREQ(texts->GetBaseText().c_str(), text);
    }
}

TEST_F(Texts, PlaceholdersTakeTheArgumentsAndDropThoseWithoutOne) {
    Load("6103,You increased your mastery from [1] to [2]\n");
    EXPECT_EQ(Show("$[6103]You increased your mastery from [1] to [2]", {"3", "5"}),
              "You increased your mastery from 3 to 5");
    // A text no table holds shows its id and base text, arguments placed.
    EXPECT_EQ(Show("$[5039]Late! [1]|7"), "#5039#Late! 7");
    // Two arguments are given, so [9] has none and vanishes, leaving the spaces on both sides of
    // it.
    EXPECT_EQ(Show("$[77]Before [9] after [1]", {"one", "two"}), "#77#Before  after one");
    // Without arguments the placeholders stay as written.
    EXPECT_EQ(Show("$[78]Keep [1] and [2]"), "#78#Keep [1] and [2]");
    // A group without its closing bracket runs to the end.
    EXPECT_EQ(Show("$[79]Open [1", {"x"}), "#79#Open x");
    // No positive id: the whole text is the base, its bracket group a
    // placeholder like any other.
    EXPECT_EQ(Show("$[-1]bad"), "#-1#$[-1]bad");
    // One argument is enough to switch the placeholder pass on. The group [-1] has no leading
    // digit, so it is dropped and "$bad" remains.
    EXPECT_EQ(Show("$[-1]bad|x"), "#-1#$bad");
}

TEST_F(Texts, BraceEscapesResolveAfterThePlaceholders) {
    // Only the letter after the brace decides: {Bxx} gives the same no-break space as {B}, and the
    // unknown {Q} vanishes whole.
    Load("12,a{B}b{C}c{L}d{S}e{Q}f{Bxx}g\n");
    // The expected literal is split after \xA0 because a following "b" would be read as one more
    // hex digit.
    EXPECT_EQ(Show("$[12]"),
              "a\xC2\xA0"
              "b,c\nd;ef\xC2\xA0g");
    // Inside an argument too; a brace that ends the text stays.
    EXPECT_EQ(Show("$[13]x [1] {", {"1{C}000"}), "#13#x 1,000 {");
}

// Table texts are kept with their escapes resolved and split at their
// placeholders; where an escape and a placeholder overlap, or an argument
// holds a brace, the text still reads as placing then escaping writes it.
TEST_F(Texts, EscapesAndPlaceholdersThatMeetReadInTheirOrder) {
    Load("40,x{[1]}y\n41,a{[1]\n42,p[1{C}]q\n43,t[1]{\n44,u{[1]x}w\n45,k{C}[1]{L}\n");
    struct Row {
        const char* text;
        std::vector<const char*> arguments;
        const char* shown;
    };
    // In the row with the argument "}{", placing gives "k{C}}{{L}". The first escape becomes a
    // comma and the next "}" is plain; then "{" is followed by another "{", which is no known
    // letter, so everything up to the closing brace goes and "k,}" is left.
    for (const Row& row : {
             // The escape's letter is the argument's first.
             Row{"$[40]", {"Cat"}, "x,y"},
             Row{"$[40]", {""}, "xy"},
             // An escape left open by a placeholder ends the text.
             Row{"$[41]", {"Lamp"}, "a\n"},
             Row{"$[41]", {""}, "a{"},
             // A placeholder holding an escape takes it with it.
             Row{"$[42]", {"7"}, "p7q"},
             Row{"$[42]", {}, "p[1,]q"},
             // A brace that ends the text stays; an argument may close it.
             Row{"$[43]", {"v"}, "tv{"},
             Row{"$[44]", {"C}"}, "u,x}w"},
             // Braces in an argument are escapes too.
             Row{"$[45]", {"{S}"}, "k,;\n"},
             Row{"$[45]", {"}{"}, "k,}"},
             Row{"$[45]", {}, "k,[1]\n"},
         }) {
        SCOPED_TRACE(testing::Message() << row.text << " with " << row.arguments.size());
        EXPECT_EQ(Show(row.text, row.arguments), row.shown);
    }
}

namespace {

// The display text by its definition, on whole strings: the placeholder
// pass (only with arguments), then the escape pass over its result.
std::string PlacedThenEscaped(const std::string& text, const std::vector<std::string>& arguments) {
    // Serves as the slow but plain reference for the random test below, built in two full passes
    // so that an escape formed only by placing an argument is still seen by the second pass.
    std::string placed;
    if (arguments.empty()) {
        placed = text;
    } else {
        size_t i = 0;
        while (i < text.size()) {
            // A bracket that is the last byte opens nothing and is copied; any other one starts a
            // group, even "[]", which has no number and disappears.
            if (text[i] != '[' || i + 1 == text.size()) {
                placed += text[i++];
                continue;
            }
            const size_t close = text.find(']', i + 1);
            const size_t innerEnd = close == std::string::npos ? text.size() : close;
            const std::string inner = text.substr(i + 1, innerEnd - i - 1);
            size_t digits = 0;
            // Stopping at nine digits keeps std::stoul within range, as 999999999 fits. Whatever
            // follows the digits inside the group is ignored, so [1{C}] counts as placeholder 1.
            while (digits < inner.size() && digits < 9 && inner[digits] >= '0' &&
                   inner[digits] <= '9')
                ++digits;
            const size_t n = digits > 0 ? std::stoul(inner.substr(0, digits)) : 0;
            // Placeholders count from 1, so [1] reads arguments[0]. Number 0 and numbers above the
            // count add nothing, yet the group is still skipped.
            if (n >= 1 && n <= arguments.size()) placed += arguments[n - 1];
            i = close == std::string::npos ? text.size() : close + 1;
        }
    }
    std::string shown;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i] != '{' || i + 1 == placed.size()) {
            shown += placed[i];
            continue;
        }
        switch (placed[i + 1]) {
            case 'B':
                shown += "\xC2\xA0";
                break;
            case 'C':
                shown += ',';
                break;
            case 'L':
                shown += '\n';
                break;
            case 'S':
                shown += ';';
                break;
            default:
                break;
        }
        const size_t close = placed.find('}', i + 1);
        // An escape without a closing brace has already written its character, and the rest of the
        // text is dropped: "a{Lamp" becomes "a" and a line break.
        if (close == std::string::npos) return shown;
        // The loop's own increment steps past the closing brace.
        i = close;
    }
    return shown;
}

}  // namespace

// Random texts of brackets, braces, digits and escape letters, with zero to
// three arguments of the same bytes, read as the definition has them.
TEST_F(Texts, EveryTextReadsAsPlacingThenEscaping) {
    // Comma, bar and line break are left out on purpose: a comma or a line break in a stored text
    // would end its column or its row, and the table would no longer hold what `stored` records.
    constexpr char kBytes[] = "[]{}12BCLx";
    // A fixed seed gives the same texts on every run, so a failure can be repeated. The
    // multiplication wraps, which is defined for unsigned numbers.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat quickly, so the lowest
        // eight are thrown away before the remainder is taken.
        return (seed >> 8) % below;
    };
    const auto randomText = [&](uint32_t longest) {
        std::string text(next(longest + 1), 'x');
        // sizeof counts the terminating zero, hence the minus one; the index runs over the ten
        // real bytes.
        for (char& byte : text) byte = kBytes[next(sizeof(kBytes) - 1)];
        return text;
    };
    std::string table;
    std::vector<std::string> stored;
    // Ids start at 1 because 0 is not a valid id, so the text of an id lies at stored[id - 1].
    for (uint32_t id = 1; id <= 400; ++id) {
        stored.push_back(randomText(12));
        table += std::to_string(id) + "," + stored.back() + "\n";
    }
    Load(table.c_str());
    for (uint32_t round = 0; round < 3000; ++round) {
        const uint32_t id = 1 + next(400);
        std::vector<std::string> arguments(next(4));
        for (std::string& argument : arguments) argument = randomText(4);
        std::vector<const char*> pointers;
        // The pointers are taken once all arguments are written, since changing a string
        // afterwards could move its bytes.
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        // Empty stored texts show the base text instead.
        const std::string expected =
            stored[id - 1].empty()
                ? "#" + std::to_string(id) + "#" + PlacedThenEscaped("Base", arguments)
                : PlacedThenEscaped(stored[id - 1], arguments);
        SCOPED_TRACE(testing::Message()
                     << "\"" << stored[id - 1] << "\" with " << arguments.size());
        ASSERT_EQ(Show(("$[" + std::to_string(id) + "]Base").c_str(), pointers), expected);
    }
}

// A text shown every frame writes into the caller's buffer and the
// localization's own: once they have grown, no block is taken or moved.
TEST_F(Texts, ARepeatedTextKeepsTheCallersAndItsOwnBuffers) {
    Load("20,Entry twenty scores [1] of [2]{C} well{L}done\n");
    tov::utf8string out;
    out.reserve(256);
    // Comparing this address later reveals a reallocation: 256 reserved bytes hold every text
    // shown here, so the buffer has no reason to move.
    const char* result = out.data();
    struct Row {
        const char* text;
        const char* shown;
    };
    for (const Row& row : {Row{"$[20]Base text long enough to live on the heap|3|5",
                               "Entry twenty scores 3 of 5, well\ndone"},
                           Row{"$[21]Another base text long enough to live on the heap|x",
                               "#21#Another base text long enough to live on the heap"},
                           Row{"$[20]Base text long enough to live on the heap|13|15",
                               "Entry twenty scores 13 of 15, well\ndone"}}) {
        SCOPED_TRACE(row.text);
        texts->ParseLocText(row.text);
        // Taken after the first parse of the row, which may still have to grow the buffers. The
        // second parse of the same text has to find them large enough.
        const char* base = texts->GetBaseText().data();
        const char* argument = texts->GetArguments()[0].data();
        texts->GetText(out);
        EXPECT_STREQ(out.c_str(), row.shown);
        EXPECT_EQ(out.data(), result);
        texts->ParseLocText(row.text);
        EXPECT_EQ(texts->GetBaseText().data(), base);
        EXPECT_EQ(texts->GetArguments()[0].data(), argument);
        // The one-call form into the same string.
        texts->Localize(tov::utf8string(row.text), out);
        EXPECT_STREQ(out.c_str(), row.shown);
        EXPECT_EQ(out.data(), result);
    }
}

TEST_F(Texts, TablesReadTheirLanguageColumnAndTheLowerSlotWins) {
    // Covers the odd rows in one file: a header and a row whose id is a word, both skipped; line
    // breaks with and without \r; a blank line; an empty entry; and an id given twice, where the
    // later row wins.
    Load(
        "id,English,French\n"
        "0,zero\r\n"
        "12,Hello,Bonjour\r\n\r\n"
        "word,skipped\n"
        "14,\n"
        "12,Hello again\n",
        "first");
    // Goes into the second slot. Id 12 is in both tables and the first slot answers it; 15 is only
    // here, so this slot is reached for it.
    Load("12,Other\n15,Fifteen\n", "second");
    EXPECT_EQ(texts->GetTableCount(), 2u);
    EXPECT_EQ(Show("$[12]x"), "Hello again");
    EXPECT_EQ(Show("$[15]x"), "Fifteen");
    // An empty entry is found but shows the missing form.
    texts->ParseLocText("$[14]Fourteen");
    tov::utf8string out;
    // The return value tells whether the id exists, not whether there is text: an empty entry
    // answers true and an absent one false, although both show the "#id#" form.
    EXPECT_TRUE(texts->GetText(out));
    EXPECT_STREQ(out.c_str(), "#14#Fourteen");
    texts->ParseLocText("$[16]Sixteen");
    EXPECT_FALSE(texts->GetText(out));

    // A file loaded before is not read again; one that starts with a line
    // break yields nothing.
    Load("12,Changed\n", "first");
    Load("\n16,Never\n", "third");
    EXPECT_EQ(Show("$[12]x"), "Hello again");
    EXPECT_EQ(Show("$[16]Sixteen"), "#16#Sixteen");
}

TEST_F(Texts, AnUnloadedSlotHandsItsIdsToTheNextSlotAndAFileLoadedIntoItTakesThemBack) {
    Load("12,First\n", "first");
    Load("12,Second\n13,Thirteen\n", "second");
    EXPECT_EQ(Show("$[12]x"), "First");
    // Slot order decides, not load order. With slot 0 empty, id 12 falls through to "Second" in
    // slot 1; "third" then fills slot 0 and hides it again although it was loaded last.
    texts->UnloadTable(tov::utf8string("first"));
    EXPECT_EQ(Show("$[12]x"), "Second");
    EXPECT_EQ(Show("$[13]x"), "Thirteen");
    // The freed lower slot takes the next file, which wins again.
    Load("12,Third\n", "third");
    EXPECT_EQ(Show("$[12]x"), "Third");
    texts->UnloadTable(tov::utf8string("second"));
    EXPECT_EQ(Show("$[13]x"), "#13#x");
}

TEST_F(Texts, LocalizeParsesLocalisedTextsAndReturnsOthers) {
    Load("20,Twenty [1]\n");
    EXPECT_STREQ(texts->Localize("$[20]x|1").c_str(), "Twenty 1");
    EXPECT_STREQ(texts->Localize("Just words [1]").c_str(), "Just words [1]");
    // A lone "$" does not open an id, so it counts as plain text and comes back unchanged.
    EXPECT_STREQ(texts->Localize("$").c_str(), "$");
}

TEST_F(Texts, VoiceOverNamesFindTheirText) {
    Load("10004,Welcome\n17,Seventeen\n");
    struct Row {
        const char* name;
        bool found;
        const char* text;
    };
    // The rows separate two kinds of failure. VO_18 holds a valid id without an entry, so the
    // output receives the missing form with the name as its base text; a name without a positive
    // id leaves the output as it was.
    for (const Row& row : {Row{"PE_VO_10004", true, "Welcome"}, Row{"VO_17", true, "Seventeen"},
                           Row{"VO_18", false, "#18#VO_18"}, Row{"VO_", false, "unchanged"},
                           Row{"VO_0", false, "unchanged"}, Row{"Play_Song", false, "unchanged"}}) {
        SCOPED_TRACE(row.name);
        tov::utf8string out("unchanged");
        EXPECT_EQ(texts->LocalizeVoiceOver(out, row.name), row.found);
        EXPECT_STREQ(out.c_str(), row.text);
    }
}

TEST(LocalizationRegion, TheSettingDecidesWhenItNamesARegion) {
    struct Row {
        const char* setting;
        TQRegion region;
    };
    for (const Row& row : {Row{"TQ.Region=2", kRegionEurope}, Row{"TQ.Region=3", kRegionAsia},
                           Row{"TQ.Region=9", kRegionUnknown}, Row{"TQ.Region=x", kRegionUnknown},
                           Row{"Other=1", kRegionUnknown}}) {
        SCOPED_TRACE(row.setting);
        const char* arguments[] = {"fretvault", row.setting};
        tov::SmartPointer<tov::ConfigManager> config(
            new tov::ConfigManager(nullptr, 2, arguments, false));
        tov::SmartPointer<TQLocalization> texts(new TQLocalization());
        // Asking before the configuration is set must not settle the answer, or the rows that name
        // a region would fail below.
        EXPECT_EQ(texts->GetRegion(), kRegionUnknown);
        texts->SetConfig(config.Get());
        EXPECT_EQ(texts->GetRegion(), row.region);
    }
}

// The run begins at the parsed id and stops at the first id no table holds: 30 and 31 are there,
// 32 is not, so 33 is left out.
TEST_F(Texts, RunsFollowTheIdWithoutAGapAndShowStoredTexts) {
    Load("30,First [1]\n31,Second{L}\n33,Fourth\n");
    std::vector<tov::utf8string> run;
    texts->ParseLocText("$[30]Base|x");
    texts->GetTextRun(run);
    ASSERT_EQ(run.size(), 2u);
    // The texts come as stored: the parsed argument "x" is not placed here, and the {L} in the
    // next entry stays unresolved.
    EXPECT_STREQ(run[0].c_str(), "First [1]");
    EXPECT_STREQ(run[1].c_str(), "Second{L}");
    // An empty stored entry shows in the missing form with its own id.
    Load("40,Forty\n41\n", "second");
    texts->ParseLocText("$[40]Base");
    texts->GetTextRun(run);
    ASSERT_EQ(run.size(), 2u);
    // The missing form joins the entry's own id with the base text of the parsed id, here "Base"
    // from id 40.
    EXPECT_STREQ(run[1].c_str(), "#41#Base");
    texts->ParseLocText("$[50]Absent");
    texts->GetTextRun(run);
    ASSERT_EQ(run.size(), 1u);
    // With no entry for the first id the run is a single item, the whole text as it was written. A
    // text without an id empties the vector instead, as the last case shows.
    EXPECT_STREQ(run[0].c_str(), "$[50]Absent");
    texts->ParseLocText("Plain");
    texts->GetTextRun(run);
    EXPECT_TRUE(run.empty());
}

TEST_F(Texts, NumbersBeyondThirtyOneBitsAreNoNumbers) {
    // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits, where it would collide with
    // the second row. The entry count shows that the row was refused instead of stored under id 1.
    Load("4294967297,Wrapped\n1,One\n");
    EXPECT_EQ(texts->GetEntryCount(0), 1u);
    texts->ParseLocText("$[4294967297]Big");
    EXPECT_EQ(texts->GetCurrentId(), -1);
    EXPECT_EQ(Show("$[1]x [4294967297]", {"a"}), "One");
    // The oversized placeholder is dropped like one without an argument, not read as [1]; the two
    // spaces in the result are those around it.
    EXPECT_EQ(Show("$[2]x [4294967297] [1]", {"a"}), "#2#x  a");
    tov::utf8string out("unchanged");
    EXPECT_FALSE(texts->LocalizeVoiceOver(out, "VO_4294967297"));
    EXPECT_STREQ(out.c_str(), "unchanged");
}

TEST_F(Texts, AColumnThatIsNoUtf8StaysEmpty) {
    struct Row {
        const char* column;
        bool kept;
    };
    // The refused columns are, in order, a sequence cut short, a continuation byte on its own, an
    // overlong form, an encoded surrogate half and a code point above U+10FFFF.
    for (const Row& row : {Row{"caf\xC3\xA9", true}, Row{"\xE2\x82\xAC" " sign", true},
                           Row{"bad \xC3", false}, Row{"\x80lone", false}, Row{"\xC0\xAFover", false},
                           Row{"\xED\xA0\x80half", false}, Row{"\xF4\x90\x80\x80" "big", false}}) {
        SCOPED_TRACE(row.column);
        // Load uses the same asset id in every round, and one object would skip the second file as
        // already read.
        texts = new TQLocalization();
        const std::string line = std::string("7,") + row.column + "\n8,fine\n";
        Load(line.c_str());
        EXPECT_EQ(Show("$[7]x"), row.kept ? std::string(row.column) : std::string("#7#x"));
        // A bad column empties its own entry but must not stop the reading of the rows after it.
        EXPECT_EQ(Show("$[8]x"), "fine");
    }
}

// A loader of the kit with a translator standing for the font set's.
class FixedTranslator final : public uikit::Translator {
public:
    // Records every key before deciding, so a test can see what reached it. For an unknown key it
    // answers false and leaves the output alone.
    bool Translate(const char* key, std::string* out) override {
        keys.push_back(key);
        if (std::string(key) != "Yes") return false;
        *out = "Oui";
        return true;
    }
    std::vector<std::string> keys;
};

// The ports are functions that read the fixture's fields at the moment of the call, so a test can
// change the loader switch, the language or the country after SetUp and the object sees the new
// value at its next request.
class KitTexts : public Texts {
protected:
    void SetUp() override {
        TQLocalizationPorts ports;
        ports.kitLoader = [this]() { return withLoader ? &loader : nullptr; };
        ports.platformLanguage = [this]() { return platformLanguage; };
        ports.platformCountry = [this]() {
            ++countryAsks;
            return country;
        };
        ports.setSoundLanguage = [this](const char* folder) { soundFolder = folder; };
        ports.locate = [this](const tov::utf8string& id, const tov::Category& category) {
            located.push_back(id.c_str());
            locatedOn = category;
        };
        texts->SetPorts(std::move(ports));
    }
    // Members of this class are destroyed before those of the base, so the loader and the
    // translators would be gone while `texts` still lived. Shutting down here lets go of them in
    // time. Some tests call it themselves as well, so Shutdown has to bear being repeated.
    void TearDown() override { texts->Shutdown(); }
    void Configure(const char* setting) {
        const char* arguments[] = {"fretvault", setting};
        config = new tov::ConfigManager(nullptr, 2, arguments, false);
        texts->SetConfig(config.Get());
    }

    uikit::Loader loader;
    // Adopt takes over the reference the new object starts with, without adding one. `fixed` is a
    // plain pointer to the same object and must be declared after `held`, which it is initialised
    // from.
    uikit::Ptr<FixedTranslator> held = uikit::Ptr<FixedTranslator>::Adopt(new FixedTranslator());
    FixedTranslator* fixed = held.Get();
    bool withLoader = false;
    std::string platformLanguage;
    std::string country = "US";
    int countryAsks = 0;
    std::string soundFolder;
    std::vector<std::string> located;
    tov::Category locatedOn;
    tov::SmartPointer<tov::ConfigManager> config;
};

TEST_F(KitTexts, TheLanguageComesFromTheSettingElseThePlatform) {
    struct Row {
        const char* setting;
        const char* platform;
        TQLanguage language;
        const char* name;
        const char* second;
        const char* folder;
    };
    // A number outside the known languages, or no number, falls back to the platform's name, which
    // must match in lower case: "French" is not recognised and gives English. 4294967298 is 2^32 +
    // 2 and must not wrap to 2, which is French.
    for (const Row& row :
         {Row{"TQ.Language=9", "french", kLanguageFrench, "French", "French", "French(France)/"},
          Row{"TQ.Language=2", "german", kLanguageFrench, "French", "French", "French(France)/"},
          Row{"TQ.Language=7", "", kLanguageDutch, "Dutch", "Dutch", "English(US)/"},
          Row{"TQ.Language=x", "japanese", kLanguageJapanese, "Japanese", "Japanese", "Japanese/"},
          Row{"Other=1", "French", kLanguageEnglish, "English", "", "English(US)/"},
          Row{"TQ.Language=4294967298", "", kLanguageEnglish, "English", "", "English(US)/"}}) {
        SCOPED_TRACE(row.setting);
        // The language is fixed once chosen, so each row needs a new object, and the ports have to
        // be set on it by hand.
        texts = new TQLocalization();
        SetUp();
        Configure(row.setting);
        // Set after the configuration and still in time, because the language is worked out when
        // the name is first asked for.
        platformLanguage = row.platform;
        EXPECT_STREQ(texts->GetLanguageName().c_str(), row.name);
        EXPECT_EQ(texts->GetLanguage(), row.language);
        EXPECT_STREQ(texts->GetSecondLanguageName().c_str(), row.second);
        EXPECT_EQ(soundFolder, row.folder);
        // Fixed once chosen: the column the tables are read from.
        Load("12,Hello,Bonjour,Hola,,,Konnichiwa,Hallo\n");
        texts->ParseLocText("$[12]x");
        tov::utf8string out;
        texts->GetText(out);
        // Languages count from 1 and columns follow the same order, so French, 2, reads
        // expected[1]. Columns four and five are empty and would show the missing form.
        const char* expected[] = {"Hello", "Bonjour", "Hola", "#12#x", "#12#x", "Konnichiwa", "Hallo"};
        EXPECT_STREQ(out.c_str(), expected[row.language - 1]);
        TearDown();
    }
}

TEST(LocalizationLanguage, ANameAskedBeforeTheSettingsLeavesTheChoiceOpen) {
    tov::SmartPointer<TQLocalization> texts(new TQLocalization());
    // With neither configuration nor ports the name is English, but only as an answer for now: the
    // setting that arrives later still takes effect.
    EXPECT_STREQ(texts->GetLanguageName().c_str(), "English");
    const char* arguments[] = {"fretvault", "TQ.Language=2"};
    tov::SmartPointer<tov::ConfigManager> config(new tov::ConfigManager(nullptr, 2, arguments, false));
    texts->SetConfig(config.Get());
    EXPECT_STREQ(texts->GetLanguageName().c_str(), "French");
    EXPECT_EQ(texts->GetLanguage(), kLanguageFrench);
}

TEST_F(KitTexts, TheRegionSettingAsksNoPlatformAndJapanIsAsia) {
    Configure("TQ.Region=2");
    country = "JP";
    EXPECT_EQ(texts->GetRegion(), kRegionEurope);
    EXPECT_EQ(countryAsks, 0);
    // The country code is compared without regard to case. Each round uses a new object without a
    // configuration, so the platform is asked.
    for (const char* code : {"jp", "JP", "Jp"}) {
        SCOPED_TRACE(code);
        texts = new TQLocalization();
        SetUp();
        country = code;
        EXPECT_EQ(texts->GetRegion(), kRegionAsia);
    }
    texts = new TQLocalization();
    SetUp();
    country = "US";
    // The loop above has raised the counter, so it starts again here to show that one request asks
    // the platform once.
    countryAsks = 0;
    EXPECT_EQ(texts->GetRegion(), kRegionUnknown);
    EXPECT_EQ(countryAsks, 1);
}

TEST_F(KitTexts, InitWaitsForTheKitAndTheFlashServiceInstallsTheGlobalTranslator) {
    loader.SetState(uikit::kStateTranslator, fixed);
    platformLanguage = "french";
    // Init is meant to be called again and again: it answers 1 while there is no kit loader and 2
    // when it is done. While it waits, the sound language is not set either.
    EXPECT_EQ(texts->Init(), 1);
    EXPECT_EQ(texts->Init(), 1);
    EXPECT_TRUE(soundFolder.empty());
    withLoader = true;
    EXPECT_EQ(texts->Init(), 2);
    EXPECT_EQ(soundFolder, "French(France)/");
    // Init makes the translator; installing it is the Flash UI service's.
    EXPECT_EQ(loader.GetState(uikit::kStateTranslator), fixed);
    EXPECT_EQ(TQLocalization::GetGlobalTranslator(), nullptr);
    TQLocalization::SetGlobal(texts.Get());
    uikit::Ptr<TQLocalizationTranslator> global =
        uikit::Ptr<TQLocalizationTranslator>::Adopt(TQLocalization::GetGlobalTranslator());
    ASSERT_NE(global.Get(), nullptr);
    TQLocalizationTranslator* translator = texts->GetTranslator();
    EXPECT_EQ(translator, global.Get());
    translator->Release();
    EXPECT_FALSE(TQLocalization::InstallTranslator(nullptr, global.Get()));
    EXPECT_TRUE(TQLocalization::InstallTranslator(&loader, global.Get()));
    // A second installation is refused. Otherwise the translator would become its own fallback,
    // and a key it cannot answer would go round in a circle.
    EXPECT_FALSE(TQLocalization::InstallTranslator(&loader, global.Get()));
    auto* installed = static_cast<uikit::Translator*>(loader.GetState(uikit::kStateTranslator));
    EXPECT_EQ(installed, global.Get());
    EXPECT_EQ(global->GetFallback(), fixed);

    Load("20,Twenty [1],Vingt [1]\n");
    std::string out;
    // "$[" keys are answered here, others go to the earlier translator.
    EXPECT_TRUE(installed->Translate("$[20]Twenty [1]|3", &out));
    EXPECT_EQ(out, "Vingt 3");
    // A missing id still counts as translated, so the kit shows the "#21#" form and the earlier
    // translator is not asked.
    EXPECT_TRUE(installed->Translate("$[21]Missing", &out));
    EXPECT_EQ(out, "#21#Missing");
    EXPECT_TRUE(installed->Translate("Yes", &out));
    EXPECT_EQ(out, "Oui");
    EXPECT_FALSE(installed->Translate("No", &out));

    // A plain text goes through the kit's translator; a long one passes whole.
    fixed->keys.clear();
    EXPECT_STREQ(texts->Localize("Yes").c_str(), "Oui");
    const std::string longText(3000, 'w');
    EXPECT_EQ(std::string(texts->Localize(tov::utf8string(longText.c_str())).c_str()), longText);
    ASSERT_EQ(fixed->keys.size(), 2u);
    EXPECT_EQ(fixed->keys[1].size(), 3000u);

    // Shutdown gives the kit its earlier translator back; the object's end
    // leaves no global behind.
    texts->Shutdown();
    EXPECT_EQ(loader.GetState(uikit::kStateTranslator), fixed);
    EXPECT_FALSE(texts->IsInitialised());
    // The test's own reference has to go before the object is replaced, so that it does not keep
    // the translator alive.
    global.Reset();
    texts = new TQLocalization();
    EXPECT_EQ(TQLocalization::GetGlobalTranslator(), nullptr);
}

// Builds the answer a finished file load would give. The size includes the terminating zero; a
// null text gives no data and size 0, which stands for a failed load.
tov::SmartPointer<tov::GenericAssetLoadResponse> Loaded(const char* urn, const tov::Category& category,
                                                       const char* text) {
    const size_t size = text != nullptr ? std::strlen(text) + 1 : 0;
    uint8_t* data = nullptr;
    if (text != nullptr) {
        data = static_cast<uint8_t*>(tov::Malloc(size));
        std::memcpy(data, text, size);
    }
    return tov::SmartPointer<tov::GenericAssetLoadResponse>(new tov::GenericAssetLoadResponse(
        urn, category, 0, "table.csv", false, uint32_t(size), data));
}

TEST_F(KitTexts, TaggedFilesWithAPathAreLocatedThenLoaded) {
    tov::AssetWebGraph graph;
    const tov::utf8string tag(tov::kAssetWebTag);
    const tov::utf8string path(tov::kAssetWebRelPath);
    // Three cases: "urn:texts" has both the tag and a path, "urn:other" the tag but no path, and
    // "urn:song" a path but another tag. Only the first may be located.
    graph.Add(tov::AssetWebTriple("urn:texts", tag, "tunehall-loc"));
    graph.Add(tov::AssetWebTriple("urn:texts", path, "texts.csv"));
    graph.Add(tov::AssetWebTriple("urn:other", tag, "tunehall-loc"));
    graph.Add(tov::AssetWebTriple("urn:song", tag, "song"));
    graph.Add(tov::AssetWebTriple("urn:song", path, "song.xml"));
    // Asked for only once the answers are listened to.
    texts->LoadTablesFromGraph(graph);
    EXPECT_TRUE(located.empty());
    withLoader = true;
    ASSERT_EQ(texts->Init(), 2);
    ASSERT_EQ(located, std::vector<std::string>{"urn:texts"});
    EXPECT_TRUE(locatedOn == texts->GetLocatorCategory());

    // Answers on other categories, and a failed load, change nothing.
    tov::SmartPointer<tov::GenericAssetLoadResponse> wrong =
        Loaded("urn:texts", tov::Category(), "5,Wrong\n");
    texts->HandleAssetLoadResponse(wrong.Get(), tov::Category());
    tov::SmartPointer<tov::GenericAssetLoadResponse> empty =
        Loaded("urn:texts", texts->GetLoadCategory(), nullptr);
    texts->HandleAssetLoadResponse(empty.Get(), texts->GetLoadCategory());
    EXPECT_EQ(texts->GetTableCount(), 0u);

    tov::SmartPointer<tov::GenericAssetLoadResponse> answer =
        Loaded("urn:texts", texts->GetLoadCategory(), "5,Five\n");
    texts->HandleAssetLoadResponse(answer.Get(), texts->GetLoadCategory());
    // The same answer delivered twice must not fill a second slot, hence the count of 1.
    texts->HandleAssetLoadResponse(answer.Get(), texts->GetLoadCategory());
    EXPECT_EQ(texts->GetTableCount(), 1u);
    EXPECT_EQ(Show("$[5]x"), "Five");

    // Unloading forgets the file: loaded again it fills its slot again.
    texts->UnloadTable("urn:texts");
    EXPECT_EQ(Show("$[5]x"), "#5#x");
    texts->HandleAssetLoadResponse(answer.Get(), texts->GetLoadCategory());
    EXPECT_EQ(Show("$[5]x"), "Five");
    // And a later unload of a file loaded before never empties another's slot.
    tov::SmartPointer<tov::GenericAssetLoadResponse> second =
        Loaded("urn:more", texts->GetLoadCategory(), "6,Six\n");
    texts->HandleAssetLoadResponse(second.Get(), texts->GetLoadCategory());
    texts->UnloadTable("urn:texts");
    texts->UnloadTable("urn:texts");
    EXPECT_EQ(Show("$[6]x"), "Six");
    // The count is of slots, not of filled tables: the one "urn:texts" left empty is still
    // included beside that of "urn:more".
    EXPECT_EQ(texts->GetTableCount(), 2u);
}

}  // namespace
