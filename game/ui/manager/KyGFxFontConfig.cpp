// The font configuration reader and the set's application to the kit loader.
//
// [SECTION] Translator
// [SECTION] Text decoding
// [SECTION] Tokens
// [SECTION] Statements
// [SECTION] Loading and applying
#include "game/ui/manager/KyGFxFontConfig.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- [SECTION] Translator -------------------------------------------------------

bool KyGFxTranslator::Translate(const char* key, std::string* out) {
    if (key == nullptr || out == nullptr) return false;
    // Keys that begin with "$[" go to the localizer alone: without one, or when it fails, the
    // answer is false and the table is not searched. An empty key stops at the first test, so
    // key[1] is not read past the end.
    if (key[0] == '$' && key[1] == '[') return m_localizer && m_localizer(key, out);
    auto found = m_translations.find(key);
    if (found == m_translations.end()) return false;
    *out = found->second;
    return true;
}

KyGFxFontConfig::KyGFxFontConfig(std::string name, KyGFxTranslator* translator)
    : m_name(std::move(name)), m_translator(uikit::Ptr<KyGFxTranslator>::Share(translator)) {}

uikit::FontMap* KyGFxFontConfig::GetOrCreateFontMap() {
    // Made at the first map line, so a configuration without map lines keeps a null map.
    if (!m_fontMap) m_fontMap = uikit::Ptr<uikit::FontMap>::Adopt(new uikit::FontMap());
    return m_fontMap.Get();
}

// ---- [SECTION] Text decoding ----------------------------------------------------

namespace {

// Appends one code point in one to four bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80
// | 2 and 0x80 | 0x2C give E2 82 AC. Surrogates are not checked for here; Utf16ToUtf8 keeps them
// out.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// 16-bit units from `bytes` (a whole number of them; an odd last byte is
// dropped); a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* bytes, size_t size, bool bigEndian) {
    std::string out;
    const size_t units = size / 2;
    out.reserve(units);
    auto unitAt = [&](size_t i) -> uint32_t {
        const uint32_t a = bytes[2 * i], b = bytes[2 * i + 1];
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        // A high surrogate counts only with a low one after it, and the bound keeps unitAt inside
        // the bytes when the high one is the last unit.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
                // U+1F600.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // The low half is used up too; without this step it would come round again as a
                // lone surrogate.
                ++i;
                continue;
            }
        }
        // After a high surrogate without its partner, the next unit is still read on its own, so
        // one bad unit costs one character.
        AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return out;
}

}  // namespace

// Turns the file's bytes into UTF-8 by the byte order mark, which is left out of the result: FF FE
// 41 00 becomes "A". Bytes without a mark are taken as they are, with no check that they are valid
// UTF-8. A file holding just a mark gives an empty text, which Load treats as a failure.
std::string KyGFxFontConfigSet::DecodeText(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr) return std::string();
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return Utf16ToUtf8(bytes + 2, size - 2, false);
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return Utf16ToUtf8(bytes + 2, size - 2, true);
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return std::string(reinterpret_cast<const char*>(bytes) + 3, size - 3);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

// ---- [SECTION] Tokens -----------------------------------------------------------

namespace {

// Skipped like a blank, so one at the end of a file does not become a character token that would
// fail the last line.
constexpr char kCtrlZ = 26;

struct Token {
    enum Kind { kIdentifier, kNumber, kString, kCharacter, kNewline, kEnd } kind = kEnd;
    std::string text;  // identifier, number, string: the text; character: the one character
};

// Cuts the text into tokens, one per call to Next. Newlines are tokens of their own because Parse
// works line by line, and at the end of the text each further call gives kEnd again. The text is
// held by reference and must outlive the tokenizer.
class Tokenizer {
public:
    explicit Tokenizer(const std::string& text) : m_text(text) {}

    // False with `error` set for a token error.
    bool Next(Token* token, const char** error) {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == kCtrlZ))
            ++m_at;
        token->text.clear();
        if (m_at >= m_text.size()) {
            token->kind = Token::kEnd;
            return true;
        }
        const char c = m_text[m_at];
        // CR LF is one newline, so it counts as one line in messages. A CR without LF falls
        // through to the character token.
        if (c == '\n' || (c == '\r' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '\n')) {
            m_at += c == '\n' ? 1 : 2;
            token->kind = Token::kNewline;
            return true;
        }
        // The cast matters: the ctype functions are undefined for negative values, which bytes
        // above 127 have where char is signed.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t start = m_at;
            while (m_at < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
                ++m_at;
            token->kind = Token::kIdentifier;
            token->text = m_text.substr(start, m_at - start);
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const size_t start = m_at;
            bool dot = false;
            while (m_at < m_text.size()) {
                const char d = m_text[m_at];
                if (d == '.') {
                    // A second dot ends the number, so 1.2.3 reads as 1.2 and then .3. A sign is
                    // never part of a number: -1 gives the character - and the number 1, which no
                    // map form accepts.
                    if (dot) break;
                    dot = true;
                } else if (!std::isdigit(static_cast<unsigned char>(d))) {
                    break;
                }
                ++m_at;
            }
            token->kind = Token::kNumber;
            token->text = m_text.substr(start, m_at - start);
            return true;
        }
        if (c == '"') {
            // There is no escape character, so a string cannot contain a quote. The search runs
            // past line ends.
            const size_t close = m_text.find('"', m_at + 1);
            if (close == std::string::npos) {
                *error = "closing quote \" character expected";
                return false;
            }
            token->kind = Token::kString;
            // Newlines between the quotes are dropped and give no token, so a statement whose
            // string is broken over two lines still arrives in Parse as one line.
            for (size_t i = m_at + 1; i < close; ++i)
                if (m_text[i] != '\n') token->text += m_text[i];
            m_at = close + 1;
            return true;
        }
        token->kind = Token::kCharacter;
        token->text.assign(1, c);
        ++m_at;
        return true;
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

// Compares without regard to case, so "FontLib" in a file matches the keyword "fontlib". The sizes
// are compared first, which keeps the loop inside both strings.
bool SameWord(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What a matched line gave: the quoted strings, style words and numbers in
// order.
struct Taken {
    std::vector<std::string> strings;
    std::vector<std::string> words;
    float number = 0.0f;
};

// The whole line against `pattern` (see the header's file format).
bool Match(const std::vector<Token>& line, const char* pattern, const char* keyword, Taken* taken) {
    // Collected apart and moved to the caller only on a full match, so a failed pattern leaves
    // nothing behind in the Taken that Parse reuses for the next one.
    Taken found;
    size_t at = 0;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (at >= line.size()) return false;
        const Token& token = line[at++];
        // A % and its letter stand for one token; another pattern character must equal a character
        // token. The line map "A" = "B" 1.5 against %i%s=%s%n gives the strings A and B and the
        // number 1.5.
        if (*p == '%') {
            ++p;
            switch (*p) {
                case 'i':
                    if (token.kind != Token::kIdentifier || !SameWord(token.text, keyword))
                        return false;
                    break;
                case 's':
                    if (token.kind != Token::kString) return false;
                    found.strings.push_back(token.text);
                    break;
                case 'I':
                    if (token.kind != Token::kIdentifier) return false;
                    found.words.push_back(token.text);
                    break;
                case 'n':
                    if (token.kind != Token::kNumber) return false;
                    found.number = std::strtof(token.text.c_str(), nullptr);
                    break;
                default:
                    return false;
            }
        } else if (token.kind != Token::kCharacter || token.text[0] != *p) {
            return false;
        }
    }
    // Tokens left over fail the match. That is why the short map form does not swallow a line that
    // goes on with a style or a number, and the longer forms get their turn.
    if (at != line.size()) return false;
    *taken = std::move(found);
    return true;
}

struct StyleWord {
    const char* word;
    uint32_t flags;
};
// CombineStyles looks words up here without regard to case and passes over unknown ones with a
// warning.
constexpr StyleWord kStyleWords[] = {
    {"normal", uikit::FontMap::kNormal},     {"italic", uikit::FontMap::kItalic},
    {"bold", uikit::FontMap::kBold},         {"fauxitalic", uikit::FontMap::kFauxItalic},
    {"fauxbold", uikit::FontMap::kFauxBold}, {"noautofit", uikit::FontMap::kNoAutoFit},
};

// The font-mapping forms, in the order they are tried.
constexpr const char* kMapPatterns[] = {"%i%s=%s",     "%i%s=%s%I",   "%i%s=%s%n",
                                        "%i%s=%s%I%n", "%i%s=%s%I%I", "%i%s=%s%I%I%n"};

void PrintError(int line, const char* text) {
    std::fprintf(stderr, "Error: FontConfig(%d) - %s\n", line, text);
}

// The folder part of a path, with its last separator; empty when it has none.
std::string FolderOf(const char* path) {
    const std::string whole = path != nullptr ? path : "";
    const size_t slash = whole.find_last_of("/\\");
    // "ui/fonts/config.txt" gives "ui/fonts/", ready to have a file name appended; "config.txt"
    // gives an empty folder and leaves the name as it is.
    return slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
}

}  // namespace

// ---- [SECTION] Statements -------------------------------------------------------

uint32_t KyGFxFontConfigSet::CombineStyles(const std::vector<std::string>& words, int line) {
    // kNoStyle marks that no word has been accepted yet. The first known word replaces it instead
    // of being combined with it, and it is also the result when no word is known.
    uint32_t flags = uikit::FontMap::kNoStyle;
    for (const std::string& word : words) {
        const StyleWord* style = nullptr;
        for (const StyleWord& candidate : kStyleWords)
            if (SameWord(word, candidate.word)) style = &candidate;
        if (style == nullptr) {
            std::fprintf(stderr, "Warning: FontConfig(%d) - unknown map font style '%s'\n", line,
                         word.c_str());
            continue;
        }
        if (flags == uikit::FontMap::kNoStyle) {
            flags = style->flags;
            continue;
        }
        constexpr uint32_t kItalicOrBold = uikit::FontMap::kItalic | uikit::FontMap::kBold;
        // Normal excludes italic and bold, and the word that came first wins: "bold normal" stays
        // bold and "normal bold" stays normal, each with a warning. Other pairs, such as normal
        // with noautofit, are combined.
        const bool normalWithStyle =
            (style->flags == uikit::FontMap::kNormal && (flags & kItalicOrBold) != 0) ||
            ((style->flags & kItalicOrBold) != 0 && flags == uikit::FontMap::kNormal);
        if (normalWithStyle) {
            std::fprintf(stderr, "Warning: FontConfig(%d) - unexpected map font style '%s'\n", line,
                         word.c_str());
            continue;
        }
        flags |= style->flags;
    }
    return flags;
}

// Reads the text line by line and appends a configuration for each section header; the statements
// after it go to that newest one. The first error prints its line and ends the parse, but what was
// read before it stays, so Load can still apply a file that is broken further down.
void KyGFxFontConfigSet::Parse(const std::string& text, const char* path) {
    const std::string folder = FolderOf(path);
    Tokenizer tokens(text);
    int lineNumber = 1;
    bool ended = false;
    while (!ended) {
        std::vector<Token> line;
        Token token;
        const char* error = nullptr;
        for (;;) {
            if (!tokens.Next(&token, &error)) {
                PrintError(lineNumber, error);
                return;
            }
            // The end of the text closes a line as well, so a last statement without a newline is
            // still handled before the loop stops.
            if (token.kind == Token::kEnd) ended = true;
            if (token.kind == Token::kNewline || token.kind == Token::kEnd) break;
            line.push_back(std::move(token));
        }
        // Messages about this line use the number kept here, since the counter already stands on
        // the next line.
        const int at = lineNumber++;
        Taken taken;
        if (Match(line, "[%i]", "FontConfig", &taken)) {
            // Each configuration gets the set's one translator, not a table of its own.
            m_configs.push_back(uikit::Ptr<KyGFxFontConfig>::Adopt(
                new KyGFxFontConfig("Unnamed", m_translator.Get())));
            continue;
        }
        if (Match(line, "[%i%s]", "FontConfig", &taken)) {
            m_configs.push_back(uikit::Ptr<KyGFxFontConfig>::Adopt(
                new KyGFxFontConfig(taken.strings[0], m_translator.Get())));
            continue;
        }
        // Blank lines are allowed anywhere, also before the first section, so this test has to
        // come before the one for a missing section.
        if (line.empty()) continue;
        if (m_configs.empty()) {
            PrintError(at, "file mappings outside of [FontConfig] section");
            return;
        }
        KyGFxFontConfig* config = m_configs.back().Get();
        bool done = false;
        // A line matches at most one form, because the whole line must fit. The index is kept
        // because it tells below whether the form has a number.
        for (size_t form = 0; form < std::size(kMapPatterns) && !done; ++form) {
            if (!Match(line, kMapPatterns[form], "map", &taken)) continue;
            // The forms without a number keep the scale 1.0.
            const bool scaled = form == 2 || form == 3 || form == 5;
            const uint32_t flags = taken.words.empty() ? uint32_t{uikit::FontMap::kNoStyle}
                                                       : CombineStyles(taken.words, at);
            config->GetOrCreateFontMap()->MapFont(taken.strings[0].c_str(),
                                                  taken.strings[1].c_str(), flags,
                                                  scaled ? taken.number : 1.0f);
            done = true;
        }
        if (!done && Match(line, "%i%s", "fontlib", &taken)) {
            // Font files are named relative to the folder of the configuration file: "fonts.swf"
            // in "ui/config.txt" becomes "ui/fonts.swf". They are not opened until Apply.
            config->AddFontLibFile(folder + taken.strings[0]);
            done = true;
        }
        if (!done && Match(line, "%i%s=%s", "tr", &taken)) {
            // Goes into the shared translator, so a translation from one section is also there
            // when another configuration is applied.
            m_translator->AddTranslation(taken.strings[0], taken.strings[1]);
            done = true;
        }
        if (!done) {
            PrintError(at, "unexpected statement");
            return;
        }
    }
}

// ---- [SECTION] Loading and applying ---------------------------------------------

KyGFxFontConfigSet::KyGFxFontConfigSet(uikit::Loader* loader)
    : m_loader(loader), m_translator(uikit::Ptr<KyGFxTranslator>::Adopt(new KyGFxTranslator())) {}

KyGFxFontConfigSet::~KyGFxFontConfigSet() = default;

// Reads the file through the loader's own file opener, replaces the set's configurations and
// applies the first one. Failures up to the empty text test leave the former configurations and
// the current one alone; after it they are gone, even when the new text yields none.
bool KyGFxFontConfigSet::Load(uikit::Loader* loader, const char* path) {
    if (loader == nullptr || path == nullptr) return false;
    // Kept for later Apply calls, which take only a name. It is set before the file is opened, so
    // it stays even when the load fails.
    m_loader = loader;
    auto* opener = static_cast<uikit::FileOpener*>(loader->GetState(uikit::kStateFileOpener));
    if (opener == nullptr) return false;
    // Read and buffered access, as the kit opens its own files.
    constexpr int32_t kReadBuffered = 33;
    constexpr int32_t kMode = 0666;
    uikit::Ptr<uikit::File> file =
        uikit::Ptr<uikit::File>::Adopt(opener->OpenFile(path, kReadBuffered, kMode));
    if (!file || !file->IsValid()) return false;
    const int32_t length = file->GetLength();
    if (length <= 0) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    int32_t read = 0;
    // A read may give fewer bytes than asked for, so it is repeated until the length is reached.
    // An error or early end stops the loop, and the resize below cuts off the bytes that were not
    // filled.
    while (read < length) {
        const int32_t got = file->Read(bytes.data() + read, length - read);
        if (got <= 0) break;
        read += got;
    }
    bytes.resize(static_cast<size_t>(read));
    file->Close();
    const std::string text = DecodeText(bytes.data(), bytes.size());
    if (text.empty()) return false;
    // Points at a configuration the list holds, so it is cleared before the list lets them go.
    m_current = nullptr;
    m_configs.clear();
    Parse(text, path);
    if (m_configs.empty()) return false;
    const std::string first = m_configs.front()->GetName();
    return Apply(first.c_str());
}

bool KyGFxFontConfigSet::Apply(const char* name) {
    if (name == nullptr) return false;
    KyGFxFontConfig* found = nullptr;
    // The first match wins. Of several sections without a name, each called "Unnamed", only the
    // first can be reached.
    for (const auto& config : m_configs)
        if (config->GetName() == name) {
            found = config.Get();
            break;
        }
    if (found == nullptr) return false;
    m_current = found;
    // Without a loader the choice is still recorded and counts as a success.
    if (m_loader == nullptr) return true;
    // Cleared before the font movies are made below, so that they do not take the previous
    // configuration's library. A configuration without font files leaves the loader with none.
    m_loader->SetState(uikit::kStateFontLib, nullptr);
    m_loader->SetState(uikit::kStateFontMap, found->GetFontMap());
    m_loader->SetState(uikit::kStateTranslator, found->GetTranslator());
    if (!found->GetFontLibFiles().empty()) {
        // A new library for each call, so fonts gathered for another configuration are not carried
        // over.
        uikit::Ptr<uikit::FontLib> library =
            uikit::Ptr<uikit::FontLib>::Adopt(new uikit::FontLib());
        for (const std::string& file : found->GetFontLibFiles()) {
            // A font movie that cannot be read is skipped (the loader logs why).
            uikit::Ptr<uikit::MovieDef> definition =
                uikit::Ptr<uikit::MovieDef>::Adopt(m_loader->CreateMovie(file.c_str()));
            if (definition) library->AddFontsFrom(definition.Get());
        }
        // Only now the loader's: a definition takes the library the loader
        // holds, and a font movie holding the library that holds it would
        // keep both (and the loader's manager) for ever.
        m_loader->SetState(uikit::kStateFontLib, library.Get());
    }
    return true;
}

const char* KyGFxFontConfigSet::GetCurrentName() const {
    // The name belongs to the current configuration, so the pointer must not be kept across a
    // Load, which drops the old configurations.
    return m_current != nullptr ? m_current->GetName().c_str() : "Default";
}
