// Pattern matching and the written form of asset-web statements.
#include "tov/Assets/AssetWeb/AssetWebTriple.h"

#include <utility>

namespace tov {
namespace {

// A wildcard on the stored side matches as well, not just one in the pattern. Otherwise the kinds
// must agree before the texts count: a URI and a literal with the same text differ, and so do
// kinds 1 and 2, although both are written in double quotes.
bool NodeMatches(const utf8string& text, int32_t kind, const utf8string& patternText,
                 int32_t patternKind) {
    if (patternKind == kAssetWebAny || kind == kAssetWebAny) return true;
    return kind == patternKind && text == patternText;
}

void AppendNode(utf8string& out, const utf8string& text, int32_t kind) {
    switch (kind) {
        case kAssetWebURI:
            out += '<';
            out += text;
            out += '>';
            break;
        case kAssetWebText:
        case kAssetWebLiteral:
            out += '"';
            out += text;
            out += '"';
            break;
        // A wildcard node adds nothing, yet AppendLine still writes both separating spaces, so the
        // line has a gap in that position.
        default:
            break;
    }
}

}  // namespace

AssetWebTriple::AssetWebTriple(utf8string subjectText, utf8string predicateText,
                               utf8string objectText, int32_t subjectNodeKind,
                               int32_t predicateNodeKind, int32_t objectNodeKind)
    : subject(std::move(subjectText)),
      predicate(std::move(predicateText)),
      object(std::move(objectText)),
      subjectKind(subjectNodeKind),
      predicateKind(predicateNodeKind),
      objectKind(objectNodeKind) {}

bool AssetWebTriple::Matches(const AssetWebTriple& pattern) const {
    return NodeMatches(subject, subjectKind, pattern.subject, pattern.subjectKind) &&
           NodeMatches(predicate, predicateKind, pattern.predicate, pattern.predicateKind) &&
           NodeMatches(object, objectKind, pattern.object, pattern.objectKind);
}

void AssetWebTriple::AppendLine(utf8string& out) const {
    AppendNode(out, subject, subjectKind);
    out += ' ';
    AppendNode(out, predicate, predicateKind);
    out += ' ';
    AppendNode(out, object, objectKind);
    // The reader takes a statement at the line end, not at the dot: it skips the dot like any
    // other byte after the object.
    out += ".\n";
}

}  // namespace tov
