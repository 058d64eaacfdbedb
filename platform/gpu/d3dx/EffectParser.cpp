// The reader of effect texts (after the preprocessor): parameters with
// annotations and defaults, sampler_state blocks, techniques and passes
// with their state assignments. Functions and structs are passed over
// (they stay in the program text); everything only effects know is blanked
// out of the program text with spaces, newlines kept.
//
// Index: [tokens] [types] [values] [states] [declarations] [techniques]
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gpu/d3dx/EffectData.h"

namespace gpu::detail {
namespace {

// ---- [tokens]

struct Token {
    // kEnd is the kind of the last token alone, and its text is empty. Punctuation is one
    // character per token, so "<<" arrives as two tokens.
    enum Kind { kEnd, kName, kNumber, kString, kPunct } kind = kEnd;
    std::string text;
    // Offsets of the first character and of the one past the last. A string's span takes in its
    // quotes, while its text does not. Blank() uses these offsets on the program text.
    size_t begin = 0, end = 0;  // in the text
    // The place as #line directives give it, so an error names the source a person edited and not
    // the preprocessed text.
    std::string file;
    int line = 0;
};

// Splits the whole text up front and then serves tokens through a cursor. The list does not change
// after construction, so references from Peek() stay valid while the cursor moves; several callers
// rely on that.
class Tokens {
public:
    Tokens(const std::string& text, const std::string& file) : text_(text), file_(file) { Read(); }

    // A look past the end is clamped to the kEnd token. Read() adds that token even for an empty
    // text, so the list is never empty and the subtraction cannot wrap.
    const Token& Peek(size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
    Token Next() {
        const Token& token = Peek();
        // The cursor never steps past kEnd. Further calls return it again, and loops over tokens
        // must therefore test for the end themselves.
        if (at_ < tokens_.size() - 1) ++at_;
        return token;
    }
    // Compares names, numbers and punctuation by their text. Strings are left out so that a quoted
    // "}" or "technique" is not taken for syntax.
    bool Is(const char* text, size_t ahead = 0) const {
        const Token& token = Peek(ahead);
        return token.kind != Token::kEnd && token.kind != Token::kString && token.text == text;
    }
    // Consumes the token on a match and leaves the cursor alone otherwise, which makes it fit for
    // optional parts.
    bool Take(const char* text) {
        if (!Is(text)) return false;
        Next();
        return true;
    }
    size_t Position() const { return at_; }
    void Rewind(size_t position) { at_ = position; }

private:
    void Read() {
        std::string file = file_;
        int line = 1;
        size_t i = 0;
        // Stays true through leading blanks, so an indented directive is recognized too. A '#'
        // after other text on the line becomes punctuation.
        bool lineStart = true;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\n') {
                ++line;
                ++i;
                lineStart = true;
                continue;
            }
            // Newlines were handled above, so whitespace here needs no line counting and leaves
            // lineStart as it was.
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (c == '#' && lineStart) {
                // Directives left by the preprocessor: #line sets the place.
                size_t end = text_.find('\n', i);
                // The last line may lack a newline; the directive then runs to the end of the
                // text.
                if (end == std::string::npos) end = text_.size();
                const std::string directive = text_.substr(i, end - i);
                int number = 0;
                char name[512] = {};
                // One converted field is enough, since the file name is optional. The width 511
                // leaves room for the terminator in the 512-byte buffer. Other directives convert
                // nothing and are passed over.
                if (std::sscanf(directive.c_str(), "#line %d \"%511[^\"]\"", &number, name) >= 1) {
                    line = number - 1;
                    if (name[0] != '\0') file = name;
                }
                // Stops on the newline, not after it, so that the branch above counts it and sets
                // lineStart again.
                i = end;
                continue;
            }
            lineStart = false;
            if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '/') {
                while (i < text_.size() && text_[i] != '\n') ++i;
                continue;
            }
            if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
                i += 2;
                while (i + 1 < text_.size() && !(text_[i] == '*' && text_[i + 1] == '/')) {
                    // A comment may span lines. Without this count, errors after it would name too
                    // small a line.
                    if (text_[i] == '\n') ++line;
                    ++i;
                }
                // Steps over the closing mark. For a comment that is never closed this goes past
                // the end, and the outer loop then stops.
                i += 2;
                continue;
            }
            Token token;
            token.begin = i;
            token.file = file;
            token.line = line;
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                token.kind = Token::kName;
                while (i < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[i])) || text_[i] == '_')) ++i;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && i + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i + 1])))) {
                // A sign is not part of the number: "-1" yields a '-' token and then "1", and the
                // readers of values join the two. ".5" starts a number, whereas a '.' with no
                // digit after it is punctuation.
                token.kind = Token::kNumber;
                if (c == '0' && i + 1 < text_.size() && (text_[i + 1] == 'x' || text_[i + 1] == 'X')) {
                    i += 2;
                    while (i < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[i]))) ++i;
                } else {
                    while (i < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[i])) || text_[i] == '.')) ++i;
                    // The sign of an exponent does belong to the token, so "1.5e-3f" is one
                    // number, with the suffix taken by the loop after it.
                    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
                        ++i;
                        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
                        while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i;
                    }
                }
                while (i < text_.size() && std::strchr("fFhHlLuU", text_[i]) != nullptr) ++i;
            } else if (c == '"') {
                token.kind = Token::kString;
                ++i;
                std::string value;
                while (i < text_.size() && text_[i] != '"' && text_[i] != '\n') {
                    // The backslash is dropped and the next character is taken as it stands, so an
                    // escaped quote does not end the string.
                    if (text_[i] == '\\' && i + 1 < text_.size()) ++i;
                    value += text_[i++];
                }
                ++i;
                // Strings finish here by themselves because the common tail below would copy the
                // raw span, quotes and backslashes included, as the text.
                token.end = i;
                token.text = value;
                tokens_.push_back(token);
                continue;
            } else {
                token.kind = Token::kPunct;
                ++i;
            }
            token.end = i;
            token.text = text_.substr(token.begin, i - token.begin);
            tokens_.push_back(token);
        }
        // The end token carries the last file and line, which lets "expected at the end" errors
        // name a place.
        Token end;
        end.begin = end.end = text_.size();
        end.file = file;
        end.line = line;
        tokens_.push_back(end);
    }

    const std::string& text_;
    std::string file_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
};

// ---- [types]

struct TypeInfo {
    // These defaults describe a scalar float. They also remain in place for a name that is no
    // known type, where the caller goes by the return value of ParseTypeName().
    D3DXPARAMETER_CLASS parameterClass = D3DXPC_SCALAR;
    D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
    uint32_t rows = 1, columns = 1;
};

// Folds the numeric names into three stored types: half and double become float, uint and dword
// become int. For other names *type is left untouched, which the caller of the "matrix<...>" form
// depends on.
bool NumericBase(const std::string& base, D3DXPARAMETER_TYPE* type) {
    if (base == "float" || base == "half" || base == "double") *type = D3DXPT_FLOAT;
    else if (base == "int" || base == "uint" || base == "dword") *type = D3DXPT_INT;
    else if (base == "bool") *type = D3DXPT_BOOL;
    else return false;
    return true;
}

// "float3", "float4x4", "int", "matrix", "texture2D", "sampler"... ; false
// for a name that is no parameter type (struct names, void).
bool ParseTypeName(const std::string& name, TypeInfo* info) {
    // Object names are compared whole and with case. They need the table because their endings, as
    // in "texture2D", do not follow the digit shapes parsed below.
    static const struct {
        const char* name;
        D3DXPARAMETER_TYPE type;
    } kObjects[] = {{"string", D3DXPT_STRING},       {"texture", D3DXPT_TEXTURE},      {"Texture", D3DXPT_TEXTURE},
                    {"texture1D", D3DXPT_TEXTURE},   {"texture2D", D3DXPT_TEXTURE},    {"texture3D", D3DXPT_TEXTURE},
                    {"textureCUBE", D3DXPT_TEXTURE}, {"Texture2D", D3DXPT_TEXTURE},    {"sampler", D3DXPT_SAMPLER},
                    {"sampler1D", D3DXPT_SAMPLER1D}, {"sampler2D", D3DXPT_SAMPLER2D},  {"sampler3D", D3DXPT_SAMPLER3D},
                    {"samplerCUBE", D3DXPT_SAMPLERCUBE}};
    for (const auto& object : kObjects) {
        if (name == object.name) {
            info->parameterClass = D3DXPC_OBJECT;
            info->type = object.type;
            info->rows = info->columns = 1;
            return true;
        }
    }
    // Must come before the suffix is stripped: "matrix" ends in 'x', which the loop below would
    // cut off, leaving "matri".
    if (name == "matrix") {
        *info = {D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4};
        return true;
    }
    if (name == "vector") {
        *info = {D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4};
        return true;
    }
    // Walks back over trailing digits and 'x' to part the base from the shape: "float4x3" gives
    // "float" and "4x3", "float3" gives "float" and "3", and "int" gives an empty shape.
    size_t digits = name.size();
    while (digits > 0 && (std::isdigit(static_cast<unsigned char>(name[digits - 1])) || name[digits - 1] == 'x'))
        --digits;
    // Writes info->type before the shape is checked, so a refused name such as "float5" can still
    // have changed *info.
    if (!NumericBase(name.substr(0, digits), &info->type)) return false;
    const std::string shape = name.substr(digits);
    if (shape.empty()) {
        info->parameterClass = D3DXPC_SCALAR;
        info->rows = info->columns = 1;
        return true;
    }
    if (shape.size() == 1 && shape[0] >= '1' && shape[0] <= '4') {
        info->parameterClass = D3DXPC_VECTOR;
        // A vector is one row: "float3" becomes 1 row and 3 columns.
        info->rows = 1;
        info->columns = static_cast<uint32_t>(shape[0] - '0');
        return true;
    }
    if (shape.size() == 3 && shape[1] == 'x' && shape[0] >= '1' && shape[0] <= '4' && shape[2] >= '1' &&
        shape[2] <= '4') {
        // The first digit is the rows and the second the columns, so "float4x3" has 4 rows and 3
        // columns.
        info->parameterClass = D3DXPC_MATRIX_COLUMNS;
        info->rows = static_cast<uint32_t>(shape[0] - '0');
        info->columns = static_cast<uint32_t>(shape[2] - '0');
        return true;
    }
    return false;
}

// ---- The parser.

class Parser {
public:
    Parser(const std::string& text, const std::string& file, EffectData* data, std::string* errors)
        : tokens_(text, file), data_(data), errors_(errors) {
        // The program text begins as an exact copy, so token offsets fit both strings. Blanking
        // overwrites characters and never removes them, which keeps this true for the whole run.
        data_->programText = text;
    }

    // Each TopLevel() call consumes at least one token or reports an error, so the loop ends for
    // any input.
    bool Run() {
        while (tokens_.Peek().kind != Token::kEnd && ok_) TopLevel();
        return ok_;
    }

private:
    void Error(const Token& at, const std::string& message) {
        // The first error wins. Callers may therefore report again after a failed Expect(): the
        // second message is dropped and the more exact one stays.
        if (!ok_) return;
        ok_ = false;
        *errors_ += at.file + "(" + std::to_string(at.line) + "): error: " + message + "\n";
    }
    // Like Tokens::Take(), but a mismatch is an error. The cursor then stays on the unexpected
    // token.
    bool Expect(const char* text) {
        if (tokens_.Take(text)) return true;
        const Token& at = tokens_.Peek();
        Error(at, std::string("'") + text + "' expected" +
                      (at.kind == Token::kEnd ? std::string(" at the end") : " before '" + at.text + "'"));
        return false;
    }
    // Overwrites the half-open range [begin, end). Keeping newlines and length means that later
    // offsets, and the line numbers of the program compiled from this text, do not shift.
    void Blank(size_t begin, size_t end) {
        std::string& text = data_->programText;
        for (size_t i = begin; i < end && i < text.size(); ++i)
            if (text[i] != '\n') text[i] = ' ';
    }
    // Skips a balanced group opened by the current token.
    void SkipGroup(const char* open, const char* close) {
        // The opening token is still unread when this is called; the first pass of the loop takes
        // it and raises the depth to 1. Nested groups raise it further, and the loop ends after
        // the matching close.
        int depth = 0;
        do {
            const Token token = tokens_.Next();
            if (token.kind == Token::kEnd) {
                Error(token, std::string("'") + close + "' expected at the end");
                return;
            }
            // Brackets inside strings are kString tokens and do not count.
            if (token.kind == Token::kPunct && token.text == open) ++depth;
            if (token.kind == Token::kPunct && token.text == close) --depth;
        } while (depth > 0);
    }

    // ---- [values]

    // Numbers of an initializer or annotation value up to `;` (or `>` at
    // depth 0 for annotations): constructor names and braces are passed
    // over, true/false read 1/0.
    bool ReadNumbers(std::vector<double>* numbers) {
        int depth = 0;
        // Kept to tell an empty value from a finished one: if the terminator is the very first
        // token, nothing was given.
        const Token first = tokens_.Peek();
        for (;;) {
            const Token& token = tokens_.Peek();
            if (token.kind == Token::kEnd) return Expect(";");
            // A comma at depth 0 ends this value and starts the next declarator, as in "float a =
            // 1, b = 2;", while commas inside braces or parentheses only separate numbers. The
            // terminator is left for the caller.
            if (depth == 0 && (token.text == ";" || token.text == ",") && token.kind == Token::kPunct) {
                if (token.begin != first.begin) return true;
                Error(token, "a value expected before '" + token.text + "'");
                return false;
            }
            tokens_.Next();
            if (token.kind == Token::kPunct) {
                // Traced for "float4(1, -2, 0.5, true);": the name is passed over because '('
                // follows at depth 0, '(' makes the depth 1, the list becomes 1, -2, 0.5, 1, ')'
                // returns the depth to 0, and ';' ends the value.
                if (token.text == "{" || token.text == "(") ++depth;
                else if (token.text == "}" || token.text == ")") --depth;
                else if (token.text == "-" && tokens_.Peek().kind == Token::kNumber) {
                    // The minus sign and its number are separate tokens, so the number is consumed
                    // here and stored negated. A '-' before anything else falls through to the
                    // error.
                    numbers->push_back(-Number(tokens_.Next()));
                } else if (token.text != "," && token.text != "+") {
                    Error(token, "unexpected '" + token.text + "' in a value");
                    return false;
                }
                continue;
            }
            // A constructor name is accepted at depth 0 and only with '(' after it. Other names
            // are errors, since expressions and references to other variables are not evaluated.
            if (token.kind == Token::kNumber) numbers->push_back(Number(token));
            else if (token.kind == Token::kName && token.text == "true") numbers->push_back(1);
            else if (token.kind == Token::kName && token.text == "false") numbers->push_back(0);
            else if (token.kind == Token::kName && depth == 0 && tokens_.Is("(")) continue;  // float4(...)
            else if (token.kind == Token::kName) {
                Error(token, "'" + token.text + "' is not a value");
                return false;
            } else {
                Error(token, "a string where a number belongs");
                return false;
            }
        }
    }
    static double Number(const Token& token) {
        // Hexadecimal is told apart by its prefix. Suffixes such as 'f' need no removal, because
        // both conversions stop at the first character they cannot use.
        if (token.text.size() > 2 && token.text[0] == '0' && (token.text[1] == 'x' || token.text[1] == 'X'))
            return static_cast<double>(std::strtoul(token.text.c_str(), nullptr, 16));
        return std::strtod(token.text.c_str(), nullptr);
    }
    // Sizes the storage for all elements and fills it with zeros first. Two numbers for a
    // four-word parameter leave the last two words 0, and numbers beyond the storage are dropped.
    // An empty list yields an all-zero default.
    static void StoreNumbers(const std::vector<double>& numbers, EffectParameter* parameter) {
        parameter->values.assign(parameter->WordsPerElement() * parameter->ElementCount(), 0);
        for (size_t i = 0; i < numbers.size() && i < parameter->values.size(); ++i) {
            if (parameter->type == D3DXPT_FLOAT) {
                const float value = static_cast<float>(numbers[i]);
                // Values are kept as 32-bit words, so a float goes in by its bit pattern: 1.0 is
                // stored as 0x3F800000, not as 1.
                std::memcpy(&parameter->values[i], &value, 4);
            } else if (parameter->type == D3DXPT_BOOL) {
                // Any nonzero number becomes 1, so 2 and 0.5 both read as true.
                parameter->values[i] = numbers[i] != 0 ? 1 : 0;
            } else {
                // The number is clamped before the cast because converting an out-of-range double
                // to an integer is undefined in C++. Infinities and NaN become 0, and negative
                // values keep their two's complement bits.
                parameter->values[i] = static_cast<uint32_t>(static_cast<int32_t>(
                    std::isfinite(numbers[i]) ? std::fmax(-2147483648.0, std::fmin(2147483647.0, numbers[i])) : 0));
            }
        }
    }

    // < type name = value; ... >
    bool Annotations(std::vector<std::unique_ptr<EffectParameter>>* out) {
        const Token open = tokens_.Peek();
        // Annotations are optional: without '<' nothing is consumed and the caller goes on.
        if (!tokens_.Take("<")) return true;
        while (ok_ && !tokens_.Is(">")) {
            const Token typeToken = tokens_.Next();
            TypeInfo type;
            // Numeric types and strings are allowed; textures and samplers are refused. The end of
            // the text also lands here, as it is no name, so an unclosed list cannot loop forever.
            if (typeToken.kind != Token::kName || !ParseTypeName(typeToken.text, &type) ||
                (type.parameterClass == D3DXPC_OBJECT && type.type != D3DXPT_STRING)) {
                Error(typeToken, "an annotation type expected, not '" + typeToken.text + "'");
                return false;
            }
            const Token name = tokens_.Next();
            if (name.kind != Token::kName) {
                Error(name, "an annotation name expected");
                return false;
            }
            auto annotation = std::make_unique<EffectParameter>();
            annotation->name = name.text;
            annotation->parameterClass = type.parameterClass;
            annotation->type = type.type;
            annotation->rows = type.rows;
            annotation->columns = type.columns;
            if (tokens_.Take("=")) {
                if (type.type == D3DXPT_STRING) {
                    const Token value = tokens_.Next();
                    if (value.kind != Token::kString) {
                        Error(value, "a string expected for " + name.text);
                        return false;
                    }
                    annotation->text = value.text;
                } else {
                    std::vector<double> numbers;
                    if (!ReadNumbers(&numbers)) return false;
                    StoreNumbers(numbers, annotation.get());
                }
            } else {
                // Without an initializer the numeric words are zeros, so the values still have the
                // size the type calls for.
                StoreNumbers({}, annotation.get());
            }
            if (!Expect(";")) return false;
            out->push_back(std::move(annotation));
        }
        if (!Expect(">")) return false;
        (void)open;
        return true;
    }

    // ---- [states]

    // Name[index] = value; inside a pass or sampler_state block.
    bool StateAssignment(bool sampler, std::vector<EffectState>* out) {
        const Token name = tokens_.Next();
        if (name.kind == Token::kEnd) {
            Error(name, "'}' expected at the end");
            return false;
        }
        if (name.kind != Token::kName) {
            Error(name, "a state name expected, not '" + name.text + "'");
            return false;
        }
        EffectState state;
        // Keeps the line of the state, since the tokens are gone once parsing is over.
        state.line = name.line;
        if (!FindEffectState(name.text, sampler, &state.kind, &state.state)) {
            Error(name, "unknown state '" + name.text + "'");
            return false;
        }
        if (tokens_.Take("[")) {
            const Token index = tokens_.Next();
            // A failed Expect() has already reported the missing ']', and the second report is
            // then ignored.
            if (index.kind != Token::kNumber || !Expect("]")) {
                Error(index, "a state index expected");
                return false;
            }
            state.index = static_cast<uint32_t>(Number(index));
        }
        if (!Expect("=")) return false;
        if (state.kind == EffectStateKind::kVertexShader || state.kind == EffectStateKind::kPixelShader) {
            // A null shader leaves the profile and the entry point unset, which sets it apart from
            // a compiled one.
            if (tokens_.Is("NULL") || tokens_.Is("null")) {
                tokens_.Next();
            } else {
                if (!Expect("compile")) return false;
                const Token profile = tokens_.Next();
                const Token entry = tokens_.Next();
                if (profile.kind != Token::kName || entry.kind != Token::kName) {
                    Error(profile, "compile profile Entry() expected");
                    return false;
                }
                const bool vertex = state.kind == EffectStateKind::kVertexShader;
                // Searching backward from position 0 makes this a prefix test: "vs_2_0" suits a
                // vertex shader state and is refused for a pixel shader state.
                if (profile.text.rfind(vertex ? "vs_" : "ps_", 0) != 0) {
                    Error(profile, "profile " + profile.text + " does not make a " + (vertex ? "vertex" : "pixel") +
                                       " program");
                    return false;
                }
                state.profile = profile.text;
                // Nothing is compiled here. The profile and the entry name are recorded as text,
                // and the function is not looked up, so it may be declared later in the file.
                state.entryPoint = entry.text;
                if (!Expect("(")) return false;
                if (!tokens_.Is(")")) {
                    Error(tokens_.Peek(), "arguments of " + entry.text + " are not taken by this layer");
                    return false;
                }
                tokens_.Next();
            }
        } else if (tokens_.Take("<")) {
            // "Texture = <name>;" stores the parameter by name. It is not checked against the
            // declared parameters here.
            const Token parameter = tokens_.Next();
            if (parameter.kind != Token::kName || !Expect(">")) {
                Error(parameter, "a parameter name expected");
                return false;
            }
            state.parameter = parameter.text;
        } else if (tokens_.Is("(") && tokens_.Peek(1).kind == Token::kName && tokens_.Is(")", 2)) {
            // The test looked three tokens ahead without consuming them, so the parentheses and
            // the name can be taken without further checks.
            tokens_.Next();
            state.parameter = tokens_.Next().text;
            tokens_.Next();
        } else {
            bool negative = tokens_.Take("-");
            const Token value = tokens_.Next();
            // The order of the branches matters: a number first, then a name known as a value of
            // this state, and last, for texture states, a name taken as a parameter. The second
            // branch has an empty body because its condition already writes state.value.
            if (value.kind == Token::kNumber) {
                const double number = (negative ? -1 : 1) * Number(value);
                if (IsFloatState(state.kind, state.state)) {
                    // Float-valued states hold the bits of the float in the same 32-bit field that
                    // other states use for an integer.
                    const float single = static_cast<float>(number);
                    std::memcpy(&state.value, &single, 4);
                } else {
                    // Going through int64_t keeps the full unsigned range and wraps negatives: -1
                    // becomes 0xFFFFFFFF, and 4294967295 keeps its bits.
                    state.value = static_cast<uint32_t>(static_cast<int64_t>(number));
                }
            } else if (value.kind == Token::kName && !negative &&
                       FindEffectStateValue(state.kind, state.state, value.text, &state.value)) {
            } else if (value.kind == Token::kName && !negative && state.kind == EffectStateKind::kTexture) {
                state.parameter = value.text;
            } else {
                Error(value, "'" + value.text + "' is no value of " + name.text);
                return false;
            }
        }
        if (!Expect(";")) return false;
        out->push_back(state);
        return true;
    }

    // ---- [declarations]

    void TopLevel() {
        // Taken before any qualifier is read, so that blanking a whole declaration covers words
        // such as "uniform" as well.
        const size_t declarationStart = tokens_.Peek().begin;
        if (tokens_.Is("technique") || tokens_.Is("technique9")) {
            Technique();
            // Runs up to the start of the next token, which also clears comments after the
            // technique.
            Blank(declarationStart, tokens_.Peek().begin);
            return;
        }
        if (tokens_.Is(";")) {
            tokens_.Next();
            return;
        }
        if (tokens_.Is("struct")) {
            tokens_.Next();
            if (tokens_.Peek().kind == Token::kName) tokens_.Next();
            if (!tokens_.Is("{")) {
                Error(tokens_.Peek(), "'{' expected after struct");
                return;
            }
            // The body stays in the program text. Its members are not entered as parameters, which
            // is why the whole group is skipped unread.
            SkipGroup("{", "}");
            if (tokens_.Is(";")) tokens_.Next();
            return;
        }
        // The new name is not entered among the types, so a later global declared with it counts
        // as unknown and is left to the program.
        if (tokens_.Is("typedef")) {
            while (ok_ && !tokens_.Is(";") && tokens_.Peek().kind != Token::kEnd) tokens_.Next();
            Expect(";");
            return;
        }
        bool shared = false, isStatic = false;
        for (;;) {
            const Token& word = tokens_.Peek();
            if (word.kind != Token::kName) break;
            if (word.text == "shared") {
                shared = true;
                // Blanked at once, because this word goes even when the rest of the declaration
                // stays. The other qualifiers are left in the text.
                Blank(word.begin, word.end);
            } else if (word.text == "static") {
                isStatic = true;
            } else if (word.text != "const" && word.text != "uniform" && word.text != "extern" &&
                       word.text != "row_major" && word.text != "column_major" && word.text != "volatile" &&
                       word.text != "inline") {
                break;
            }
            tokens_.Next();
        }
        bool rowMajor = false;
        (void)rowMajor;
        const Token typeToken = tokens_.Next();
        if (typeToken.kind != Token::kName) {
            Error(typeToken, "a declaration expected, not '" + typeToken.text + "'");
            return;
        }
        TypeInfo type;
        // An unknown name is no error yet: it may be a struct, a typedef or the return type of a
        // function.
        bool known = ParseTypeName(typeToken.text, &type);
        if (tokens_.Is("<")) {  // matrix<float, 4, 4>, vector<float, 3>
            // Remembered so that a '<' which opens no type argument list can be given back,
            // leaving the error to the name check below.
            const size_t back = tokens_.Position();
            tokens_.Next();
            const Token base = tokens_.Next();
            std::vector<uint32_t> sizes;
            while (tokens_.Take(",")) sizes.push_back(static_cast<uint32_t>(Number(tokens_.Next())));
            if (tokens_.Take(">") && NumericBase(base.text, &type.type)) {
                // "matrix<float, 3, 4>" replaces the 4 by 4 default with 3 rows and 4 columns, and
                // "vector<int, 2>" becomes 1 row and 2 columns of int.
                if (typeToken.text == "matrix" && sizes.size() == 2) {
                    type.parameterClass = D3DXPC_MATRIX_COLUMNS;
                    type.rows = sizes[0];
                    type.columns = sizes[1];
                } else if (typeToken.text == "vector" && sizes.size() == 1) {
                    type.parameterClass = D3DXPC_VECTOR;
                    type.rows = 1;
                    type.columns = sizes[0];
                }
            } else {
                tokens_.Rewind(back);
            }
        }
        // One round per declarator. In "float a = 1, b = 2;" both share the type and flags read
        // above, while array size, semantic, annotations and value belong to each name.
        for (;;) {
            const Token name = tokens_.Next();
            if (name.kind != Token::kName) {
                Error(name, "a name expected after " + typeToken.text);
                return;
            }
            // A parenthesis after the name means a function, which ends without the ';' that a
            // variable needs.
            if (tokens_.Is("(")) {
                Function();
                return;
            }
            auto parameter = std::make_unique<EffectParameter>();
            parameter->name = name.text;
            parameter->parameterClass = type.parameterClass;
            parameter->type = type.type;
            parameter->rows = type.rows;
            parameter->columns = type.columns;
            parameter->flags = shared ? D3DX_PARAMETER_SHARED : 0;
            if (tokens_.Take("[")) {
                const Token count = tokens_.Next();
                // The bounds are tested on the double before the conversion, which keeps the cast
                // in range and limits how many element objects MakeElements() creates.
                if (count.kind != Token::kNumber || Number(count) < 1 || Number(count) > 65536 || !Expect("]")) {
                    Error(count, "an array size from 1 to 65536 expected");
                    return;
                }
                parameter->elements = static_cast<uint32_t>(Number(count));
            }
            // From here on the declarator is effect syntax. "float4 tint : Color = {1, 0, 0, 1};"
            // is blanked from the ':' up to the ';', so the program still sees "float4 tint" and
            // the semicolon.
            size_t blankFrom = tokens_.Peek().begin;
            if (tokens_.Take(":")) {
                const Token semantic = tokens_.Next();
                if (semantic.kind != Token::kName) {
                    Error(semantic, "a semantic expected");
                    return;
                }
                if (semantic.text == "register") {
                    SkipGroup("(", ")");
                    // Moves the start of the blanking past the closing parenthesis, while
                    // annotations and a default after it are still cleared.
                    blankFrom = tokens_.Peek().begin;  // registers stay in the program text
                } else {
                    parameter->semantic = semantic.text;
                }
            }
            if (!Annotations(&parameter->annotations)) return;
            if (tokens_.Take("=")) {
                if (tokens_.Take("sampler_state")) {
                    if (!Expect("{")) return;
                    while (ok_ && !tokens_.Is("}")) {
                        // At the end of the text StateAssignment() fails, so an unclosed block
                        // ends the loop with an error.
                        if (!StateAssignment(true, &parameter->samplerStates)) return;
                    }
                    if (!Expect("}")) return;
                } else if (parameter->type == D3DXPT_STRING) {
                    const Token value = tokens_.Next();
                    if (value.kind != Token::kString) {
                        Error(value, "a string expected for " + name.text);
                        return;
                    }
                    parameter->text = value.text;
                } else {
                    std::vector<double> numbers;
                    if (!ReadNumbers(&numbers)) return;
                    StoreNumbers(numbers, parameter.get());
                    if (isStatic) blankFrom = tokens_.Peek().begin;  // a static keeps its value
                }
            } else if (!parameter->IsObject()) {
                // Numeric parameters without a default start at zero.
                StoreNumbers({}, parameter.get());
            }
            // Strings and textures vanish from the program text entirely. Samplers do not belong
            // here: their declaration stays for the program, and just the part after the name,
            // such as the sampler_state block, is blanked.
            const bool objectOnly = parameter->type == D3DXPT_STRING || parameter->type == D3DXPT_TEXTURE;
            if (!known) {
                // A struct-typed or unknown global is the program's business.
            } else if (!isStatic) {
                // For "texture a, b;" the second round blanks from the start again and so covers
                // the comma between the names.
                if (objectOnly) Blank(declarationStart, tokens_.Peek().begin);
                else Blank(blankFrom, tokens_.Peek().begin);
                // Must come before the move, which empties the local pointer. The parameter object
                // itself stays at its address, so the parent pointers set here remain valid.
                MakeElements(parameter.get());
                data_->parameters.push_back(std::move(parameter));
            }
            if (tokens_.Take(",")) continue;
            if (objectOnly && known && !isStatic) {
                // Taken before Expect() moves the cursor past the semicolon. The ';' has to go
                // too, since the whole declaration before it has been blanked.
                const Token& end = tokens_.Peek();
                if (Expect(";")) Blank(end.begin, end.end);
            } else {
                Expect(";");
            }
            return;
        }
    }

    static void MakeElements(EffectParameter* parameter) {
        // Zero elements marks a parameter that is no array, so "float a[1]" gets one element
        // handle and "float a" gets none.
        if (parameter->elements == 0) return;
        for (uint32_t i = 0; i < parameter->elements; ++i) {
            auto element = std::make_unique<EffectParameter>();
            element->name = parameter->name + "[" + std::to_string(i) + "]";
            element->semantic = parameter->semantic;
            element->parameterClass = parameter->parameterClass;
            element->type = parameter->type;
            element->rows = parameter->rows;
            element->columns = parameter->columns;
            element->parent = parameter;
            // The offset counts words, not bytes: with 4 words per element, the elements of a[3]
            // start at 0, 4 and 8. The element gets no values here; parent and offset say where
            // they lie in the array's own storage.
            element->offset = i * parameter->WordsPerElement();
            parameter->elementHandles.push_back(std::move(element));
        }
    }

    // name(...) [: SEMANTIC] { ... } or ;
    void Function() {
        SkipGroup("(", ")");
        // A return semantic is a single token, as in ": COLOR0", and stays in the program text
        // with the rest of the function.
        if (tokens_.Take(":")) tokens_.Next();
        // A prototype ends here without a body.
        if (tokens_.Take(";")) return;
        if (!tokens_.Is("{")) {
            Error(tokens_.Peek(), "'{' expected for a function body");
            return;
        }
        SkipGroup("{", "}");
    }

    // ---- [techniques]

    void Technique() {
        tokens_.Next();
        auto technique = std::make_unique<EffectTechnique>();
        // The name is optional for techniques and for passes; without one it keeps its default.
        if (tokens_.Peek().kind == Token::kName) technique->name = tokens_.Next().text;
        if (!Annotations(&technique->annotations) || !Expect("{")) return;
        while (ok_ && !tokens_.Is("}")) {
            if (!tokens_.Is("pass")) {
                Error(tokens_.Peek(), "'pass' expected, not '" + tokens_.Peek().text + "'");
                return;
            }
            tokens_.Next();
            auto pass = std::make_unique<EffectPass>();
            if (tokens_.Peek().kind == Token::kName) pass->name = tokens_.Next().text;
            if (!Annotations(&pass->annotations) || !Expect("{")) return;
            while (ok_ && !tokens_.Is("}")) {
                // This call also reports a missing '}' at the end of the text, so the loop cannot
                // run on there.
                if (!StateAssignment(false, &pass->states)) return;
            }
            if (!Expect("}")) return;
            technique->passes.push_back(std::move(pass));
        }
        if (!Expect("}")) return;
        // Added after the closing brace, so a technique that fails halfway is not in the result.
        data_->techniques.push_back(std::move(technique));
    }

    // Holds a reference to the caller's text, but reads it during construction alone; each token
    // carries its own copy of its characters.
    Tokens tokens_;
    EffectData* data_;
    std::string* errors_;
    bool ok_ = true;
};

}  // namespace

// Adds to *data and appends to *errors without clearing either. A false return comes with one
// error line, and *data may then hold the declarations read before the error, so the caller must
// go by the result.
bool ParseEffect(const std::string& text, const std::string& sourceName, EffectData* data, std::string* errors) {
    Parser parser(text, sourceName, data, errors);
    return parser.Run();
}

}  // namespace gpu::detail
