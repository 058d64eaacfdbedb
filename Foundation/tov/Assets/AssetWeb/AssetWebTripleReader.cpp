// The triple-file state machine and its chunked file loop.
#include "tov/Assets/AssetWeb/AssetWebTripleReader.h"

#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebInstance.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"

namespace tov {
namespace {

// Reader states: what the next bytes are expected to be.
enum ReaderState : int32_t {
    // The order of the values matters: ParseChunk leaves a token by adding 1 to the state, so each
    // "in" state must be followed directly by the state that comes after its token. 0 is also the
    // reader's initial m_state.
    kBeforeSubject = 0,
    kInSubject = 1,
    kBeforePredicate = 2,
    kInPredicate = 3,
    kBeforeObject = 4,
    kInObject = 5,
    kAfterObject = 6,
};

bool IsBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

}  // namespace

AssetWebTripleReader::AssetWebTripleReader(AssetWebGraph& target, const utf8string& path)
    : m_graph(&target), m_path(path) {}

AssetWebTripleReader::AssetWebTripleReader(AssetWebInstance& target, const utf8string& path)
    : m_instance(&target), m_path(path) {}

// Returns false so that ParseChunk can pass the result straight on. Statements handed over before
// the rejected byte stay in the target.
bool AssetWebTripleReader::Reject(const char* reason) {
    TOV_LOG(kLogErr1, "AssetWeb: %s: %s; the rest of the file is not read", m_path.c_str(), reason);
    return false;
}

// Each constructor sets one of the two pointers, so a null m_graph means that the target is an
// instance. The graph's list is filled directly, which is why its modified flag has to be set
// here.
void AssetWebTripleReader::Emit() {
    if (m_graph != nullptr) {
        m_graph->m_triples.push_back(m_triple);
        m_graph->m_modified = true;
    } else {
        m_instance->Add(m_triple);
    }
}

bool AssetWebTripleReader::ParseChunk(const char* bytes, uint32_t count, bool last) {
    for (uint32_t i = 0; i < count; ++i) {
        const char byte = bytes[i];
        if (byte == '\0') return true;
        switch (m_state) {
            case kBeforeSubject:
                // Bytes before the opening bracket are skipped, so empty lines and stray text
                // between statements do no harm.
                if (byte == '<') {
                    m_triple.subject.clear();
                    m_triple.subjectKind = kAssetWebURI;
                    m_tokenLength = 0;
                    m_state = kInSubject;
                }
                break;
            case kBeforePredicate:
            case kBeforeObject:
                // Only spaces and tabs may separate the parts. A line end here falls through to
                // the rejection below, so a statement can't continue on the next line.
                if (IsBlank(byte)) break;
                if (byte == '<' && m_state == kBeforePredicate) {
                    m_triple.predicate.clear();
                    m_triple.predicateKind = kAssetWebURI;
                    m_state = kInPredicate;
                } else if ((byte == '<' || byte == '"') && m_state == kBeforeObject) {
                    m_triple.object.clear();
                    // The opening byte fixes the kind, and the kind later selects the closing
                    // byte. A literal may therefore contain '>' and a URI may contain a double
                    // quote.
                    m_triple.objectKind = byte == '<' ? kAssetWebURI : kAssetWebLiteral;
                    m_state = kInObject;
                } else {
                    return Reject("unexpected byte between the parts of a statement");
                }
                m_tokenLength = 0;
                break;
            case kInSubject:
            case kInPredicate:
            case kInObject: {
                if (byte == '\n') return Reject("line end inside a statement");
                const bool closes = m_state == kInObject && m_triple.objectKind == kAssetWebLiteral
                                        ? byte == '"'
                                        : byte == '>';
                if (closes) {
                    utf8string& target = m_state == kInSubject     ? m_triple.subject
                                         : m_state == kInPredicate ? m_triple.predicate
                                                                   : m_triple.object;
                    // The length is passed because no terminating zero is put after the token's
                    // bytes, and older bytes may follow them.
                    target.assign(m_token, m_tokenLength);
                    // For example, kInSubject (1) becomes kBeforePredicate (2), and kInObject (5)
                    // becomes kAfterObject (6).
                    m_state = m_state + 1;
                } else if (m_tokenLength == kMaxTokenBytes) {
                    return Reject("token longer than 511 bytes");
                } else {
                    m_token[m_tokenLength++] = byte;
                }
                break;
            }
            case kAfterObject:
                if (byte == '\n') {
                    Emit();
                    m_state = kBeforeSubject;
                }
                break;
            default:
                break;
        }
    }
    // The file's last line may lack its line end.
    if (last && m_state == kAfterObject) {
        Emit();
        // Without this step the same statement would be emitted again if more bytes were parsed.
        m_state = kBeforeSubject;
    }
    return true;
}

bool AssetWebTripleReader::ReadFile(const utf8string& path, bool markLast) {
    File* file = File::GetFile(path.c_str(), kFileReadBinary, kFileBufferSize, false);
    if (file == nullptr) return true;
    char chunk[kChunkSize];
    bool result = true;
    for (;;) {
        const uint32_t count = file->Read(chunk, kChunkSize);
        // An empty read ends the loop before ParseChunk, so an empty file adds no statements and
        // gives true.
        if (count == 0) break;
        const bool last = markLast && file->IsAtEnd();
        result = ParseChunk(chunk, count, last);
        // Leaves the loop rather than the method, so that the file object is still deleted after a
        // rejection.
        if (!result) break;
    }
    delete file;
    return result;
}

}  // namespace tov
