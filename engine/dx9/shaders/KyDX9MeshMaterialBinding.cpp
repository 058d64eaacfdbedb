// Mesh-material bindings: the walk of a mesh's streams against a semantic
// adapter table, and the Direct3D 9 vertex declaration made of it.
#include "engine/dx9/shaders/KyDX9MeshMaterialBinding.h"

#include <cinttypes>
#include <cstring>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShaderBinding.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "engine/mesh/data/KyDataStreamElement.h"
#include "engine/mesh/data/KyDataStreamRef.h"
#include "engine/mesh/mesh/KyMesh.h"

using namespace gpu;

namespace {

// Matches the elements of a mesh's streams with the inputs a shader asks for and makes a Direct3D
// 9 vertex declaration of the result. CreateBinding walks the streams, joins neighbouring elements
// that fill one shader input and reports each input to a binding context. The DX9 context turns
// each report into a vertex element and records which stream reference feeds which device stream.
// Create runs the walk, then adjusts blend indices and stream order and closes the list before
// asking the device for the declaration. A failed step gives up the whole binding, while milder
// mismatches only warn.
const char* MeshName(const KyMesh* mesh) {
    const char* name = mesh != nullptr ? mesh->GetName().GetText() : nullptr;
    return name != nullptr ? name : "";
}

// PRIXPTR in the messages expects an integer of this type, not a pointer.
uintptr_t MeshAddress(const KyMesh* mesh) { return reinterpret_cast<uintptr_t>(mesh); }

// The components a shader sees of an element: the packed fields, less a
// last one-bit field.
uint32_t ElementComponents(uint32_t format) {
    if (KyIsPackedFormat(format)) {
        uint32_t fields = KyGetPackedFieldCount(format);
        // The test for zero keeps the unsigned count from wrapping.
        if (KyIsLastComponentOne(format) && fields > 0) --fields;
        return fields;
    }
    return KyGetComponentCount(format);
}

constexpr const char* kBindingFailed = "\n    Failing the mesh material binding.";

}  // namespace

// =====================================================================
// [SECTION] The walk
// =====================================================================

bool KyMeshMaterialBinding::CreateBinding(BindingContext& context, const KySemanticAdapterTable& table) {
    const KyMesh* mesh = context.m_pkMesh;
    if (mesh == nullptr) return false;
    static const char* const kWho = "KyMeshMaterialBinding::CreateBinding";
    const uint32_t entryCount = table.GetNumEntries();
    // One mark per table entry, set when a stream supplies it. The check after the walk fails the
    // binding for entries that name a stream semantic and are still unmarked.
    std::vector<uint8_t, tov::StdAllocator<uint8_t>> used(entryCount, 0);
    context.m_uiCurrentStream = 0;
    context.m_uiElementCount = 0;

    for (uint32_t r = 0; r < mesh->GetStreamRefCount(); ++r) {
        const KyDataStreamRef* ref = mesh->GetStreamRefAt(r);
        const KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
        if (stream == nullptr) continue;
        bool reported = false;
        // Elements and their semantics are stored apart, in the stream and in the reference;
        // taking the smaller count keeps reads of both in range.
        const uint32_t elementCount = std::min(stream->GetElementCount(), ref->GetBindingCount());
        // No step in the header: an element that is skipped advances by one, a matched group by
        // its whole size.
        for (uint32_t m = 0; m < elementCount;) {
            const KyDataStreamRef::Binding& binding = ref->GetBinding(m);
            // The entry count serves as "not found". Elements the table does not ask for are
            // passed over silently, since a mesh may carry more than the shader needs.
            uint32_t first = entryCount;
            for (uint32_t e = 0; e < entryCount; ++e) {
                const KySemanticAdapterTable::Entry& entry = table.GetEntry(e);
                if (entry.m_kStreamSemantic.Exists() && entry.m_kStreamSemantic == binding.m_semantic &&
                    entry.m_uiStreamSemanticIndex == binding.m_index) {
                    first = e;
                    break;
                }
            }
            if (first == entryCount) {
                ++m;
                continue;
            }
            const char* semanticText = binding.m_semantic.GetText();
            // Only a warning, because another stream may still supply the semantic. The entry
            // stays unmarked, so if none does, the final check fails the binding.
            if (stream->GetUsage() != KyDataStream::USAGE_VERTEX) {
                KyRenderer::Warning(
                    "%s> Generic semantic %s:%u requested by semantic adapter table for mesh (pointer: 0x%" PRIXPTR
                    ", name: %s) found on data stream whose usage is not USAGE_VERTEX. This semantic may fail to "
                    "be found.",
                    kWho, semanticText, binding.m_index, MeshAddress(mesh), MeshName(mesh));
                ++m;
                continue;
            }
            // As with usage, the element is passed over without marking its entry: a stream the
            // GPU cannot read cannot feed a vertex shader.
            if ((stream->GetAccessMask() & KyDataStream::GPU_READ) == 0) {
                KyRenderer::Warning(
                    "%s> Generic semantic %s:%u requested by semantic adapter table for mesh (pointer: 0x%" PRIXPTR
                    ", name: %s) found on data stream whose access mask does not include ACCESS_GPU_READ. This "
                    "semantic may fail to be found.",
                    kWho, semanticText, binding.m_index, MeshAddress(mesh), MeshName(mesh));
                ++m;
                continue;
            }

            // Every entry filling the same renderer input, at its place.
            const KySemanticAdapterTable::Entry& lead = table.GetEntry(first);
            const char* renderer = lead.m_kShaderSemantic.GetText() != nullptr ? lead.m_kShaderSemantic.GetText() : "";
            // Holds table entry indices by shared position; -1 marks a place nobody has filled and
            // exposes gaps later.
            int32_t places[kMaxSharedPositions] = {-1, -1, -1, -1};
            uint32_t collected = 0;
            // Goes over the whole table, because entries that share a shader semantic need not
            // stand next to each other.
            for (uint32_t e = 0; e < entryCount; ++e) {
                const KySemanticAdapterTable::Entry& entry = table.GetEntry(e);
                if (!entry.m_kStreamSemantic.Exists() || !(entry.m_kShaderSemantic == lead.m_kShaderSemantic) ||
                    entry.m_uiShaderSemanticIndex != lead.m_uiShaderSemanticIndex)
                    continue;
                used[e] = 1;
                // A place the four-place array lacks is a malformed table.
                if (entry.m_uiSharedPosition >= kMaxSharedPositions || collected == kMaxSharedPositions) {
                    KyRenderer::Warning(
                        "%s> Malformed semantic adapter table for mesh (pointer: 0x%" PRIXPTR
                        ", name: %s): Shared table entries for renderer semantic %s:%u name position %u, beyond "
                        "the %u places of a semantic.%s",
                        kWho, MeshAddress(mesh), MeshName(mesh), renderer, lead.m_uiShaderSemanticIndex,
                        entry.m_uiSharedPosition, kMaxSharedPositions, kBindingFailed);
                    return false;
                }
                // A repeated position overwrites the earlier entry but still raises the count. Two
                // entries both at position 0 leave place 1 at -1 with a count of 2, and the loop
                // below rejects that.
                places[entry.m_uiSharedPosition] = static_cast<int32_t>(e);
                ++collected;
            }

            uint32_t type = 0, total = 0, byteOffset = 0;
            bool normalized = false;
            uint32_t firstFormat = 0, firstOffset = 0;
            for (uint32_t p = 0; p < collected; ++p) {
                // Positions must run from 0 without gaps: 0 and 2 alone give a count of 2 with
                // place 1 empty, which fails here.
                if (places[p] < 0) {
                    KyRenderer::Warning(
                        "%s> Malformed semantic adapter table for mesh (pointer: 0x%" PRIXPTR
                        ", name: %s): Positions of shared table entries for renderer semantic %s:%u don't have "
                        "values that increase monotonically starting with 0.%s",
                        kWho, MeshAddress(mesh), MeshName(mesh), renderer, lead.m_uiShaderSemanticIndex,
                        kBindingFailed);
                    return false;
                }
                const KySemanticAdapterTable::Entry& entry = table.GetEntry(static_cast<uint32_t>(places[p]));
                // Position p must be the p-th element from the current one. If the table orders A
                // before B but the stream holds B first, the walk meets B, expects A at p = 0 and
                // fails.
                const uint32_t index = m + p;
                const bool present = index < elementCount;
                // An empty element stands in past the end of the stream, and the test on present
                // comes first in the condition below, so no binding is read out of range.
                const KyDataStreamElement element = present ? stream->GetElement(index) : KyDataStreamElement();
                if (!present || element.m_format == KyDataStreamElement::F_UNKNOWN ||
                    element.m_offset == KyDataStreamElement::kNoOffset ||
                    !(ref->GetBinding(index).m_semantic == entry.m_kStreamSemantic) ||
                    ref->GetBinding(index).m_index != entry.m_uiStreamSemanticIndex) {
                    KyRenderer::Warning(
                        "%s> Malformed semantic adapter table for mesh (pointer: 0x%" PRIXPTR
                        ", name: %s): Positions of shared table entries for renderer semantic %s:%u aren't ordered "
                        "so they match the order of the elements in the KyDataStream.%s",
                        kWho, MeshAddress(mesh), MeshName(mesh), renderer, lead.m_uiShaderSemanticIndex,
                        kBindingFailed);
                    return false;
                }
                const uint32_t components = ElementComponents(element.m_format);
                // Too few components is no failure: the walk goes on with the count the table
                // asked for.
                if (components < entry.m_uiComponentCount)
                    KyRenderer::Warning(
                        "%s> Shader expected values missing from the data stream. Semantic adapter table for mesh "
                        "(pointer: 0x%" PRIXPTR
                        ", name: %s) expectedrenderer semantic %s:%u to have %u components per element, but the "
                        "corresponding KyDataStreamElement only has %u components. ",
                        kWho, MeshAddress(mesh), MeshName(mesh), renderer, lead.m_uiShaderSemanticIndex,
                        entry.m_uiComponentCount, components);
                // The first element sets the component type and normalisation the others must
                // share, and its offset becomes the offset of the whole input.
                if (p == 0) {
                    type = KyGetComponentType(element.m_format);
                    normalized = KyIsNormalizedFormat(element.m_format);
                    total = entry.m_uiComponentCount;
                    byteOffset = element.m_offset;
                    firstFormat = element.m_format;
                    firstOffset = element.m_offset;
                    continue;
                }
                // One vertex element has one data type, so floats and normalised bytes, for
                // example, cannot be joined.
                if (KyGetComponentType(element.m_format) != type || KyIsNormalizedFormat(element.m_format) != normalized) {
                    KyRenderer::Warning(
                        "%s> Malformed semantic adapter table for mesh (pointer: 0x%" PRIXPTR
                        ", name: %s): Shared table entries for renderer semantic %s:%u don't have a common data "
                        "format.%s",
                        kWho, MeshAddress(mesh), MeshName(mesh), renderer, lead.m_uiShaderSemanticIndex,
                        kBindingFailed);
                    return false;
                }
                total += entry.m_uiComponentCount;
                // A shader input register has four components: 3 + 1 fits, 3 + 2 gives 5 and is
                // refused.
                if (total > 4) {
                    KyRenderer::Warning(
                        "%s> Malformed semantic adapter table for mesh (pointer: 0x%" PRIXPTR
                        ", name: %s): Shared table entries for renderer semantic %s:%u have too many combined "
                        "components (%u) to fit into a single semantic (max %d).%s",
                        kWho, MeshAddress(mesh), MeshName(mesh), renderer, lead.m_uiShaderSemanticIndex, total, 4,
                        kBindingFailed);
                    return false;
                }
            }
            // A lone element keeps its exact format, which type and count alone might not
            // describe, as with packed or BGRA data. A group gets a format built from the sum:
            // three floats and one float become a format of four floats.
            const uint32_t combined = collected == 1 ? firstFormat : KyGetFormat(type, total, normalized);
            // The context can stop the walk by returning false; it reports the reason itself, so
            // nothing is added here.
            if (!context.CallBack_EndOfElementLoop(r, *ref, firstOffset, firstFormat, combined, lead.m_kShaderSemantic,
                                                   lead.m_uiShaderSemanticIndex, total, byteOffset))
                return false;
            // Counts reported inputs, not stream elements: a joined group adds one.
            ++context.m_uiElementCount;
            reported = true;
            m += collected;
        }
        // Advances only for a reference that supplied something, which keeps device stream numbers
        // free of gaps: if references 0 and 2 are used, they become device streams 0 and 1.
        if (reported) ++context.m_uiCurrentStream;
    }

    // Collects every missing semantic before failing, so one run names them all.
    bool missing = false;
    for (uint32_t e = 0; e < entryCount; ++e) {
        const KySemanticAdapterTable::Entry& entry = table.GetEntry(e);
        // Entries without a stream semantic are not expected on the mesh and cannot make the
        // binding fail.
        if (!entry.m_kStreamSemantic.Exists() || used[e] != 0) continue;
        KyRenderer::Warning(
            "%s> Semantic adapter table required data not found on mesh (pointer: 0x%" PRIXPTR
            ", name: %s): Could not find generic semantic %s:%u.",
            kWho, MeshAddress(mesh), MeshName(mesh), entry.m_kStreamSemantic.GetText(), entry.m_uiStreamSemanticIndex);
        missing = true;
    }
    if (missing) {
        KyRenderer::Warning("    Failing the mesh material binding.");
        return false;
    }
    return true;
}

// =====================================================================
// [SECTION] Direct3D 9 declarations
// =====================================================================

namespace {

// Pairs a stream format with its Direct3D declaration type and the number of components that type
// gives the shader.
struct FormatRow {
    uint32_t format;
    uint32_t type;
    uint32_t components;
};
// Searched from the top by the low byte of the format. In the last row a packed 32-bit value is
// declared as a single float, so the shader receives one component and not four fields.
const FormatRow kFormats[] = {
    {KyDataStreamElement::F_UINT8_4, D3DDECLTYPE_UBYTE4, 4},
    {KyDataStreamElement::F_NORMUINT8_4, D3DDECLTYPE_UBYTE4N, 4},
    {KyDataStreamElement::F_NORMUINT8_4_BGRA, D3DDECLTYPE_D3DCOLOR, 4},
    {KyDataStreamElement::F_INT16_2, D3DDECLTYPE_SHORT2, 2},
    {KyDataStreamElement::F_INT16_4, D3DDECLTYPE_SHORT4, 4},
    {KyDataStreamElement::F_NORMINT16_2, D3DDECLTYPE_SHORT2N, 2},
    {KyDataStreamElement::F_NORMINT16_4, D3DDECLTYPE_SHORT4N, 4},
    {KyDataStreamElement::F_NORMUINT16_2, D3DDECLTYPE_USHORT2N, 2},
    {KyDataStreamElement::F_NORMUINT16_4, D3DDECLTYPE_USHORT4N, 4},
    {KyDataStreamElement::F_FLOAT16_2, D3DDECLTYPE_FLOAT16_2, 2},
    {KyDataStreamElement::F_FLOAT16_4, D3DDECLTYPE_FLOAT16_4, 4},
    {KyDataStreamElement::F_FLOAT32_1, D3DDECLTYPE_FLOAT1, 1},
    {KyDataStreamElement::F_FLOAT32_2, D3DDECLTYPE_FLOAT2, 2},
    {KyDataStreamElement::F_FLOAT32_3, D3DDECLTYPE_FLOAT3, 3},
    {KyDataStreamElement::F_FLOAT32_4, D3DDECLTYPE_FLOAT4, 4},
    {KyDataStreamElement::F_UINT_10_10_10_L1, D3DDECLTYPE_UDEC3, 3},
    {KyDataStreamElement::F_NORMINT_10_10_10_L1, D3DDECLTYPE_DEC3N, 3},
    {KyDataStreamElement::F_UINT_10_10_10_2, D3DDECLTYPE_FLOAT1, 1},
};

// Pairs a shader semantic name with its Direct3D usage.
struct UsageRow {
    const char* name;
    uint32_t usage;
};
// Several names share a usage, such as POSITION, POSITION_BP and DISPLAYLIST. Direct3D refuses a
// declaration that repeats a usage with the same usage index, so the table's semantic indices have
// to tell such inputs apart.
const UsageRow kUsages[] = {
    {"POSITION", D3DDECLUSAGE_POSITION},       {"NORMAL", D3DDECLUSAGE_NORMAL},
    {"BINORMAL", D3DDECLUSAGE_BINORMAL},       {"TANGENT", D3DDECLUSAGE_TANGENT},
    {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},       {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
    {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES}, {"COLOR", D3DDECLUSAGE_COLOR},
    {"PSIZE", D3DDECLUSAGE_PSIZE},             {"TESSFACTOR", D3DDECLUSAGE_TESSFACTOR},
    {"DEPTH", D3DDECLUSAGE_DEPTH},             {"FOG", D3DDECLUSAGE_FOG},
    {"POSITIONT", D3DDECLUSAGE_POSITIONT},     {"SAMPLE", D3DDECLUSAGE_SAMPLE},
    {"POSITION_BP", D3DDECLUSAGE_POSITION},    {"NORMAL_BP", D3DDECLUSAGE_NORMAL},
    {"BINORMAL_BP", D3DDECLUSAGE_BINORMAL},    {"TANGENT_BP", D3DDECLUSAGE_TANGENT},
    {"DISPLAYLIST", D3DDECLUSAGE_POSITION},
};

using ElementList = std::vector<D3DVERTEXELEMENT9, tov::StdAllocator<D3DVERTEXELEMENT9>>;
using StreamList = std::vector<uint16_t, tov::StdAllocator<uint16_t>>;

// Collects the walk's reports straight into the lists of the binding being made. It holds
// references to them, so the binding must outlive it.
class DX9CreateBindingContext : public KyMeshMaterialBinding::BindingContext {
public:
    DX9CreateBindingContext(ElementList& elements, StreamList& streams) : m_kElements(elements), m_kStreams(streams) {}

    bool CallBack_EndOfElementLoop(uint32_t streamRefIndex, const KyDataStreamRef&, uint32_t, uint32_t elementFormat,
                                   uint32_t combinedFormat, const KyFixedString& rendererSemantic,
                                   uint32_t rendererIndex, uint32_t componentCount, uint32_t byteOffset) override {
        static const char* const kWho = "DX9CreateBindingContext::CallBack_EndOfElementLoop";
        const char* semantic = rendererSemantic.GetText() != nullptr ? rendererSemantic.GetText() : "";
        uint32_t type = 0, components = 0, usage = 0;
        // The first lookup only adds a message with the format's details; the condition below
        // repeats it and decides, together with the usage, whether the walk fails.
        if (!KyDX9MeshMaterialBinding::GetDeclarationType(combinedFormat, type, components))
            KyRenderer::Warning("Format %x: %s%s_%u not supported by renderer.", combinedFormat,
                                KyIsNormalizedFormat(combinedFormat) ? "NORM" : "",
                                KyGetComponentTypeName(KyGetComponentType(combinedFormat)),
                                KyGetComponentCount(combinedFormat));
        if (!KyDX9MeshMaterialBinding::GetDeclarationType(combinedFormat, type, components) ||
            !KyDX9MeshMaterialBinding::GetDeclarationUsage(semantic, usage)) {
            KyRenderer::Warning(
                "%s> Malformed semantic adapter table for mesh %s: Data type and/or renderer semantic name %s "
                "aren't supported by DX9.\n    Vertex declaration cannot be created.",
                kWho, MeshName(m_pkMesh), semantic);
            return false;
        }
        (void)elementFormat;
        // Tolerated with a warning: a FLOAT2 element for an input of three components is still
        // added.
        if (components < componentCount)
            KyRenderer::Warning(
                "%s> Malformed semantic adapter table for mesh %s: not enough components in vertex element %s for "
                "stream %u.\n    D3D will zero out the remaining components incoming to the shader.",
                kWho, MeshName(m_pkMesh), semantic, m_uiCurrentStream);
        // The room of a declaration: a table that makes more is refused.
        if (m_kElements.size() >= KyDX9MeshMaterialBinding::kMaxElements) {
            KyRenderer::Warning(
                "%s> Malformed semantic adapter table for mesh %s: more than %u vertex elements.\n    Vertex "
                "declaration cannot be created.",
                kWho, MeshName(m_pkMesh), KyDX9MeshMaterialBinding::kMaxElements);
            return false;
        }
        D3DVERTEXELEMENT9 element;
        // This is the dense device stream number, not the mesh's reference index, which goes into
        // the stream list below.
        element.Stream = static_cast<WORD>(m_uiCurrentStream);
        element.Offset = static_cast<WORD>(byteOffset);
        element.Type = static_cast<BYTE>(type);
        element.Method = D3DDECLMETHOD_DEFAULT;
        element.Usage = static_cast<BYTE>(usage);
        element.UsageIndex = static_cast<BYTE>(rendererIndex);
        m_kElements.push_back(element);

        // The list has one entry per device stream. If its size equals the current number, this is
        // the stream's first element and the reference is recorded. If it is one larger, the
        // stream is already there and must name the same reference. At stream 1 the size is 1
        // before the first element and 2 for the later ones.
        if (m_kStreams.size() == m_uiCurrentStream) {
            m_kStreams.push_back(static_cast<uint16_t>(streamRefIndex));
        } else if (m_kStreams.size() == m_uiCurrentStream + 1) {
            if (m_kStreams.back() != streamRefIndex) {
                KyRenderer::Warning("%s> m_uiCurrentStream already added to m_pkStreamsToSet, but uiStream did not match.",
                                    kWho);
                return false;
            }
        } else {
            KyRenderer::Warning(
                "%s> m_pkStreamsToSet expected to be same size or +1 of m_uiCurrentStream, but wasn't. Was %u vs %u.",
                kWho, static_cast<uint32_t>(m_kStreams.size()), m_uiCurrentStream);
            return false;
        }
        return true;
    }

private:
    ElementList& m_kElements;
    StreamList& m_kStreams;
};

}  // namespace

// Compares only the low byte, and a low byte of zero matches nothing. On failure both outputs keep
// the caller's values.
bool KyDX9MeshMaterialBinding::GetDeclarationType(uint32_t format, uint32_t& type, uint32_t& components) {
    for (const FormatRow& row : kFormats)
        if ((row.format & 0xFF) == (format & 0xFF) && (format & 0xFF) != 0) {
            type = row.type;
            components = row.components;
            return true;
        }
    return false;
}

// The comparison is case-sensitive and the index is not part of the name: "TEXCOORD" is found,
// "texcoord" and "TEXCOORD0" are not.
bool KyDX9MeshMaterialBinding::GetDeclarationUsage(const char* name, uint32_t& usage) {
    if (name == nullptr) return false;
    for (const UsageRow& row : kUsages)
        if (std::strcmp(row.name, name) == 0) {
            usage = row.usage;
            return true;
        }
    return false;
}

KyDX9MeshMaterialBinding* KyDX9MeshMaterialBinding::Create(const KyMesh* mesh, const KySemanticAdapterTable& table,
                                                           bool convertBlendIndices) {
    static const char* const kWho = "KyDX9MeshMaterialBinding::Create";
    if (mesh == nullptr) return nullptr;
    // Held until it is handed out: a failure below deletes it.
    KyPointer<KyDX9MeshMaterialBinding> binding = new (std::nothrow) KyDX9MeshMaterialBinding();
    if (!binding) return nullptr;
    // Made per call: interned strings live with the table, not the process.
    const KyFixedString kIndex("INDEX");
    const KyFixedString kDisplayList("DISPLAYLIST");
    const KyDataStreamRef* indexRef = mesh->FindStreamRef(kIndex, 0);
    binding->m_pkIndexStream = indexRef != nullptr ? indexRef->GetDataStream() : nullptr;
    const KyDataStreamRef* listRef = mesh->FindStreamRef(kDisplayList, 0);
    // Refuses a mesh that has a display list with data but no index stream. An empty display list,
    // or one beside an index stream, passes.
    if (binding->m_pkIndexStream == nullptr && listRef != nullptr && listRef->GetDataStream() != nullptr &&
        listRef->GetDataStream()->GetSize() != 0) {
        KyRenderer::Warning(
            "%s> Failed to create a vertex declaration for mesh (pointer: 0x%" PRIXPTR
            ", name: %s) because the INDEX stream was removed during a platform-specific export.",
            kWho, MeshAddress(mesh), MeshName(mesh));
        return nullptr;
    }

    // The context writes into the binding itself, so when the walk fails its partial lists go away
    // with the binding.
    DX9CreateBindingContext context(binding->m_kElements, binding->m_kStreamsToSet);
    context.m_pkMesh = mesh;
    if (!KyMeshMaterialBinding::CreateBinding(context, table)) return nullptr;

    // Only the declared type changes; both types take four bytes, so offsets stay valid. The
    // shader then reads each index as a fraction, 5 as 5/255, with the first and third bytes
    // exchanged, and has to undo both.
    if (convertBlendIndices)
        for (D3DVERTEXELEMENT9& element : binding->m_kElements) {
            if (element.Usage != D3DDECLUSAGE_BLENDINDICES) continue;
            // An unexpected type is reported but converted all the same.
            if (element.Type != D3DDECLTYPE_UBYTE4 && element.Type != D3DDECLTYPE_D3DCOLOR)
                KyRenderer::Warning(
                    "KyDX9MeshMaterialBinding::Create> Element of semantic E_BLENDINDICES is being converted to type "
                    "F_NORMUINT8_4_BGRA, but is not of expected type F_UINT8_4. ");
            element.Type = D3DDECLTYPE_D3DCOLOR;
        }
    // Positions always come from device stream 0.
    for (const D3DVERTEXELEMENT9& element : binding->m_kElements) {
        if (element.Usage != D3DDECLUSAGE_POSITION || element.UsageIndex != 0) continue;
        // A copy is needed: the loop below rewrites the stream of this very element, and comparing
        // against the changed value would break the exchange.
        const WORD s = element.Stream;
        if (s != 0 && s < binding->m_kStreamsToSet.size()) {
            // Exchanges the two stream numbers in one sweep; the else keeps an element just moved
            // to 0 from being moved back. With stream list 3, 5 and positions in device stream 1,
            // the elements trade 0 and 1 and the list becomes 5, 3.
            for (D3DVERTEXELEMENT9& other : binding->m_kElements) {
                if (other.Stream == s)
                    other.Stream = 0;
                else if (other.Stream == 0)
                    other.Stream = s;
            }
            // The list must follow the renumbering, or each of the two device streams would be fed
            // from the other's data.
            std::swap(binding->m_kStreamsToSet[0], binding->m_kStreamsToSet[s]);
        }
        // Only the first element with position usage and index 0 decides; a second exchange could
        // undo this one.
        break;
    }
    // CreateVertexDeclaration reads elements up to this marker. It goes in last because it carries
    // a stream number of its own that the loops above must not see.
    binding->m_kElements.push_back(D3DDECL_END());

    IDirect3DDevice9* device = KyD3DShaderBinding::GetDevice();
    // The null test comes first, so without a device nothing is called and the binding fails with
    // the same warning.
    if (device == nullptr || device->CreateVertexDeclaration(binding->m_kElements.data(), &binding->m_pkDeclaration) !=
                                 D3D_OK ||
        binding->m_pkDeclaration == nullptr) {
        KyRenderer::Warning("%s> Failed to create vertex declaration for mesh (pointer: 0x%" PRIXPTR ", name: %s).",
                            kWho, MeshAddress(mesh), MeshName(mesh));
        return nullptr;
    }
    // The caller's reference.
    binding->IncRefCount();
    return binding;
}

KyDX9MeshMaterialBinding::~KyDX9MeshMaterialBinding() {
    // A binding that failed before its declaration was made has nothing to give back.
    if (m_pkDeclaration == nullptr) return;
    // The render state is told before the release, while the pointer is still valid. If it went on
    // remembering the address, a later declaration created at the same place could be taken for
    // the one already set.
    if (KyDX9RenderState* state = KyD3DShaderBinding::GetRenderState()) state->ForgetVertexDeclaration(m_pkDeclaration);
    KyDX9Renderer::ReleaseResource(m_pkDeclaration, KyDX9Direct3D::kReleaseVertexDeclaration);
    m_pkDeclaration = nullptr;
}
