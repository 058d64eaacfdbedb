// The value and type outlines of the debug dumps.
#include "data/json/JSONDump.h"

#include <cstdio>

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"

namespace {

// Turns a value tree into indented text by two parallel recursive walks, one printing values and
// the other only type names. Both append to the caller's string and keep no other state, so output
// builds up strictly in visiting order. Each container child gets a header line, and its contents
// follow one tab deeper; a scalar child finishes the line its parent began. The helpers write the
// pieces that both walks or their loops share.
void AppendTabs(tov::utf8string& out, int32_t depth) {
    for (int32_t i = 0; i < depth; ++i) out += '\t';
}

void AppendEmpty(tov::utf8string& out, int32_t depth) {
    AppendTabs(out, depth);
    out += "(no elements)\r\n";
}

// Twenty-four bytes are ample: a 32-bit index has at most ten digits, plus two brackets and the
// terminator.
void AppendIndex(tov::utf8string& out, size_t index) {
    char text[24];
    std::snprintf(text, sizeof(text), "[%u]", static_cast<unsigned>(index));
    out += text;
}

}  // namespace

// A null value appends nothing. For an object holding `a` = [true] at depth 0, the object case
// writes `a` and CR LF, then recurses at depth 1, where the array case writes a tab, `[0]`, a
// space and `true`.
void JSONDumpValues(const JSONValue* value, tov::utf8string& out, int32_t depth) {
    if (value == nullptr) return;
    switch (value->GetType()) {
        case kJSONTypeArray: {
            JSONValueVector elements;
            value->AsArray()->GetChildren(elements);
            if (elements.empty()) AppendEmpty(out, depth);
            for (size_t i = 0; i < elements.size(); ++i) {
                AppendTabs(out, depth);
                AppendIndex(out, i);
                if (elements[i]->IsContainer()) {
                    out += "\r\n";
                    JSONDumpValues(elements[i], out, depth + 1);
                } else {
                    out += ' ';
                    // The scalar cases write no tabs, since this line is already indented; they
                    // supply the CR LF that ends it.
                    JSONDumpValues(elements[i], out, 0);
                }
            }
            break;
        }
        case kJSONTypeObject: {
            // Walks the members themselves rather than looking each child's
            // name up by identity: a shared number stored under two names, or
            // a binding's target, would otherwise get the wrong name or none.
            const JSONObject::MemberVector& members = value->AsObject()->GetMembers();
            if (members.empty()) AppendEmpty(out, depth);
            for (const JSONObject::Member& member : members) {
                // Resolving first makes a bound member print what its binding finds now, or `null`
                // while it finds nothing.
                JSONValue* child = JSONResolved(member.value);
                const tov::utf8string name(member.key->GetText(), member.key->GetSize());
                AppendTabs(out, depth);
                if (child->IsContainer()) {
                    if (JSONLooksLikeID(name)) {
                        out += '[';
                        out += name;
                        out += ']';
                    } else {
                        out += name;
                    }
                    out += "\r\n";
                    JSONDumpValues(child, out, depth + 1);
                } else {
                    out += name;
                    out += " = ";
                    JSONDumpValues(child, out, 0);
                }
            }
            break;
        }
        case kJSONTypeBoolean:
            out += value->AsBoolean()->GetValue() ? "true\r\n" : "false\r\n";
            break;
        case kJSONTypeNull:
            out += "null\r\n";
            break;
        case kJSONTypeNumber: {
            char text[kJSONNumberTextSize];
            JSONFormatFixed(value->AsNumber()->GetValue(), text);
            out += text;
            out += "\r\n";
            break;
        }
        case kJSONTypeString: {
            const char* text = value->AsString()->GetText();
            out += '"';
            // The text goes in unescaped, so a quote or line break inside it appears raw; the
            // outline is for reading, not for parsing back.
            out += text != nullptr ? text : "";
            out += "\"\r\n";
            break;
        }
        case kJSONTypeBindingValue:
            out += "BindingValue\r\n";
            break;
        // An unlisted type appends nothing, not even the CR LF its parent's line relies on, so a
        // new type needs a case in both walks.
        default:
            break;
    }
}

void JSONDumpTypes(const JSONValue* value, tov::utf8string& out, int32_t depth) {
    if (value == nullptr) return;
    switch (value->GetType()) {
        case kJSONTypeArray: {
            JSONValueVector elements;
            value->AsArray()->GetChildren(elements);
            if (elements.empty()) {
                AppendEmpty(out, depth);
                // Leaves before `elements[0]` is read, which needs at least one element.
                break;
            }
            AppendTabs(out, depth);
            // An array of a number followed by a string gives `[element] (Number)`; the string is
            // never visited.
            out += "[element]";
            if (elements[0]->IsContainer()) {
                out += "\r\n";
                JSONDumpTypes(elements[0], out, depth + 1);
            } else {
                out += ' ';
                JSONDumpTypes(elements[0], out, 0);
            }
            break;
        }
        case kJSONTypeObject: {
            const JSONObject::MemberVector& members = value->AsObject()->GetMembers();
            if (members.empty()) AppendEmpty(out, depth);
            for (const JSONObject::Member& member : members) {
                JSONValue* child = JSONResolved(member.value);
                const tov::utf8string name(member.key->GetText(), member.key->GetSize());
                // Kept in a variable because it picks the label here and ends the loop below.
                // Members ahead of the first id-like name are still listed, while those after it
                // are left out, whatever their names.
                bool looksLikeID = JSONLooksLikeID(name);
                AppendTabs(out, depth);
                if (child->IsContainer()) {
                    out += looksLikeID ? tov::utf8string("[ID]") : name;
                    // Only arrays are marked; a container header without the suffix is an
                    // object's.
                    if (child->GetType() == kJSONTypeArray) out += " (Array)";
                    out += "\r\n";
                    JSONDumpTypes(child, out, depth + 1);
                } else {
                    out += looksLikeID ? tov::utf8string("[ID] = ") : name + " = ";
                    JSONDumpTypes(child, out, 0);
                }
                // A map keyed by ids is described by one entry.
                if (looksLikeID) break;
            }
            break;
        }
        case kJSONTypeBoolean:
            out += "(Boolean)\r\n";
            break;
        case kJSONTypeNull:
            out += "(Null)\r\n";
            break;
        case kJSONTypeNumber:
            out += "(Number)\r\n";
            break;
        case kJSONTypeString:
            out += "(String)\r\n";
            break;
        case kJSONTypeBindingValue:
            out += "(BindingValue)\r\n";
            break;
        default:
            break;
    }
}
