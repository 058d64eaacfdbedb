// The HLSL program writer: KyMaterialConfigurator::Generate turns a
// configurator's graph into the text of one program and collects its
// uniforms.
//
// Index:
//   [SECTION] Text helpers
//   [SECTION] Ordering and pruning
//   [SECTION] Naming and collection
//   [SECTION] Functions, structures and calls
//   [SECTION] Generate
//
// The text is five sections joined in order: the header (description, the
// Types block, the uniforms), the functions (one per code block however
// many fragments share it), the Input and Output structures, and Main,
// which calls the fragments in dependency order. Writing names the
// bindings (the expressions that carry their values) and drops the input
// bindings of the fragments it prunes, so it changes the configurator.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "tov/Memory/Memory.h"

namespace {

// ===========================================================================
// [SECTION] Text helpers
// ===========================================================================

template <typename T>
using List = std::vector<T, tov::StdAllocator<T>>;

constexpr const char* kRule =
    "//---------------------------------------------------------------------------\n";
constexpr const char* kTypesBlock =
    "//---------------------------------------------------------------------------\n"
    "// Types:\n"
    "#if defined(DIRECT3D)\n"
    "#define BONEMATRIX_TYPE float4x3\n"
    "#else\n"
    "#define BONEMATRIX_TYPE float3x4\n"
    "#endif\n"
    "//---------------------------------------------------------------------------\n\n";
// Calls wrap before an argument that would reach this column.
constexpr uint32_t kCallColumns = 80;

const char* Text(const KyFixedString& name) {
    return name.GetText() != nullptr ? name.GetText() : "";
}

bool IsEmpty(const KyFixedString& name) {
    return name.GetLength() == 0;
}

void Banner(KyString& out, const char* title) {
    out.Concatenate(kRule);
    out.Concatenate("// ");
    out.Concatenate(title);
    out.Concatenate(":\n");
    out.Concatenate(kRule);
    out.Concatenate("\n");
}

// type, " ", variable and "[count]" when the count is not 1.
void Declaration(KyString& out, const KyMaterialResource& resource) {
    out.Concatenate(Text(resource.GetType()));
    out.Concatenate(" ");
    out.Concatenate(Text(resource.GetVariable()));
    if (resource.GetCount() != 1) {
        char count[16];
        std::snprintf(count, sizeof(count), "[%u]", resource.GetCount());
        out.Concatenate(count);
    }
}

KyFixedString Joined(const char* prefix, const KyFixedString& name) {
    KyString text(64u);
    text.Concatenate(prefix);
    text.Concatenate(Text(name));
    return KyFixedString(text.GetText());
}

const KyMaterialResourceProducerNode* AsProducer(const KyMaterialNode* node) {
    return node != nullptr && node->GetRTTI()->IsKindOf(&KyMaterialResourceProducerNode::ms_RTTI)
               ? static_cast<const KyMaterialResourceProducerNode*>(node)
               : nullptr;
}

bool IsConsumer(const KyMaterialNode* node) {
    return node != nullptr && node->GetRTTI()->IsKindOf(&KyMaterialResourceConsumerNode::ms_RTTI);
}

const KyMaterialFragmentNode* AsFragment(const KyMaterialNode* node) {
    return node != nullptr && node->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI)
               ? static_cast<const KyMaterialFragmentNode*>(node)
               : nullptr;
}

bool StageIs(const KyMaterialResourceProducerNode& producer, const char* stage) {
    return std::strcmp(Text(producer.GetStageType()), stage) == 0;
}

// ===========================================================================
// [SECTION] Ordering and pruning
// ===========================================================================

bool Contains(const List<KyMaterialNode*>& nodes, const KyMaterialNode* node) {
    for (const KyMaterialNode* listed : nodes)
        if (listed == node) return true;
    return false;
}

// Whether the first binding into each input comes from a node already
// placed (or no binding goes into it).
bool IsReady(const KyMaterialConfigurator& graph, const KyMaterialNode& node,
             const List<KyMaterialNode*>& sorted) {
    for (uint32_t i = 0; i < node.GetInputResourceCount(); ++i) {
        const KyMaterialResourceBinding* binding =
            graph.GetBindingToInput(node.GetInputResource(i));
        if (binding != nullptr && !Contains(sorted, binding->GetOutputNode())) return false;
    }
    return true;
}

// Passes over the remaining nodes, placing the ready ones. A node that moves
// into the place of one just placed waits for the next pass. A pass that
// places nothing means a cycle (or a binding from a node outside the
// graph): the graph cannot be written.
bool SortNodes(const KyMaterialConfigurator& graph, List<KyMaterialNode*>& sorted) {
    List<KyMaterialNode*> remaining;
    for (uint32_t i = 0; i < graph.GetNodeCount(); ++i)
        if (KyMaterialNode* node = graph.GetNodeAt(i)) remaining.push_back(node);
    while (!remaining.empty()) {
        bool placed = false;
        for (size_t i = 0; i < remaining.size(); ++i) {
            if (!IsReady(graph, *remaining[i], sorted)) continue;
            sorted.push_back(remaining[i]);
            remaining.erase(remaining.begin() + static_cast<ptrdiff_t>(i));
            placed = true;
        }
        if (!placed) return false;
    }
    return true;
}

bool FeedsAnything(const KyMaterialConfigurator& graph, const KyMaterialNode& node) {
    for (uint32_t i = 0; i < node.GetOutputResourceCount(); ++i)
        if (graph.GetBindingFromOutput(node.GetOutputResource(i)) != nullptr) return true;
    return false;
}

// Fragments whose outputs feed nothing are not called; their input
// bindings go, which may leave the fragments that fed them feeding nothing
// in turn, so passes repeat until one removes nothing.
void Prune(KyMaterialConfigurator& graph, List<KyMaterialNode*>& sorted) {
    bool removed = true;
    while (removed) {
        removed = false;
        for (size_t i = 0; i < sorted.size();) {
            KyMaterialNode* node = sorted[i];
            if (AsFragment(node) == nullptr || node->GetOutputResourceCount() == 0 ||
                FeedsAnything(graph, *node)) {
                ++i;
                continue;
            }
            for (uint32_t input = 0; input < node->GetInputResourceCount(); ++input)
                graph.RemoveBinding(graph.GetBindingToInput(node->GetInputResource(input)));
            sorted.erase(sorted.begin() + static_cast<ptrdiff_t>(i));
            removed = true;
        }
    }
}

// ===========================================================================
// [SECTION] Naming and collection
// ===========================================================================

struct Sections {
    KyString header{1024u};
    KyString functions{1024u};
    KyString input{1024u};
    KyString output{1024u};
    KyString main{1024u};
    List<KyMaterialResource*> inputMembers;
    List<KyMaterialResource*> outputMembers;
    List<const KyCodeBlock*> writtenBlocks;
};

void NameProducerOutputs(KyMaterialConfigurator& graph,
                         const KyMaterialResourceProducerNode& producer, Sections& sections,
                         KyMaterialResourceArray& uniforms) {
    const bool uniform = StageIs(producer, "Uniform");
    const bool literal = StageIs(producer, "Static");
    for (uint32_t i = 0; i < producer.GetOutputResourceCount(); ++i) {
        KyMaterialResource* output = producer.GetOutputResource(i);
        if (output == nullptr) continue;
        KyFixedString name = output->GetVariable();
        if (uniform) {
            uniforms.Add(KyPointer<KyMaterialResource>(output));
        } else if (!literal) {
            sections.inputMembers.push_back(output);
            name = Joined("In.", output->GetVariable());
        }
        graph.SetBindingNamesFromOutput(output, name, true);
    }
}

void NameConsumerInputs(KyMaterialConfigurator& graph, const KyMaterialNode& consumer,
                        Sections& sections) {
    for (uint32_t i = 0; i < consumer.GetInputResourceCount(); ++i) {
        KyMaterialResource* input = consumer.GetInputResource(i);
        if (input == nullptr) continue;
        sections.outputMembers.push_back(input);
        const KyFixedString name = Joined("Out.", input->GetVariable());
        graph.SetBindingNamesToInput(input, name, true);
        graph.SetBindingNamesFromOutput(input, name, false);
    }
}

// ===========================================================================
// [SECTION] Functions, structures and calls
// ===========================================================================

// The function of a fragment is named after it; a name that starts with a
// digit ("9thOrderSphericalHarmonicLighting") is no identifier, so it is
// written after an underscore.
void FunctionName(KyString& out, const KyMaterialFragmentNode& fragment) {
    const char* name = Text(fragment.GetName());
    if (name[0] >= '0' && name[0] <= '9') out.Concatenate("_");
    out.Concatenate(name);
}

void WriteFunction(KyString& out, const KyMaterialFragmentNode& fragment,
                   const KyCodeBlock& block) {
    out.Concatenate("/*\n");
    out.Concatenate(fragment.GetDescription());
    out.Concatenate("\n*/\n");
    out.Concatenate("\nvoid ");
    FunctionName(out, fragment);
    out.Concatenate("(");
    bool first = true;
    for (uint32_t i = 0; i < fragment.GetInputResourceCount(); ++i) {
        if (const KyMaterialResource* input = fragment.GetInputResource(i)) {
            if (!first) out.Concatenate(",\n    ");
            Declaration(out, *input);
            first = false;
        }
    }
    for (uint32_t i = 0; i < fragment.GetOutputResourceCount(); ++i) {
        if (const KyMaterialResource* output = fragment.GetOutputResource(i)) {
            if (!first) out.Concatenate(",\n    ");
            out.Concatenate("out ");
            Declaration(out, *output);
            first = false;
        }
    }
    out.Concatenate(")\n{\n");
    out.Concatenate(block.GetText());
    out.Concatenate("\n}\n");
    out.Concatenate(kRule);
}

// Members ordered by semantic slot (insertion order within a slot), each
// numbered among the members of its platform semantic. Numbering counts
// every earlier member of the same platform semantic, so two semantics that
// share one ("TexCoord" and an unknown one, both TEXCOORD) never meet on
// one number even when another semantic sorts between them.
void WriteStructure(KyString& out, const char* title, const char* name,
                    List<KyMaterialResource*> members, const KyMaterialConfigurator& graph) {
    Banner(out, title);
    out.Concatenate("struct ");
    out.Concatenate(name);
    out.Concatenate("\n{\n");
    List<KyMaterialResource*> sorted;
    for (uint32_t slot = 0; slot <= graph.GetLastSemanticSlot(); ++slot)
        for (KyMaterialResource* member : members)
            if (graph.GetSemanticSlot(member->GetSemantic()) == slot) sorted.push_back(member);
    List<const char*> written;
    for (KyMaterialResource* member : sorted) {
        const char* semantic = graph.GetPlatformSemantic(member->GetSemantic());
        uint32_t number = 0;
        for (const char* earlier : written)
            if (std::strcmp(earlier, semantic) == 0) ++number;
        written.push_back(semantic);
        char line[64];
        std::snprintf(line, sizeof(line), "%u;\n", number);
        out.Concatenate("    ");
        out.Concatenate(Text(member->GetType()));
        out.Concatenate(" ");
        out.Concatenate(Text(member->GetVariable()));
        out.Concatenate(" : ");
        out.Concatenate(semantic);
        out.Concatenate(line);
    }
    out.Concatenate("\n};\n\n");
}

// The expression that feeds an input: its binding's name; else a literal
// of the source's type and default value; else the name of another named
// binding of the same source; empty when none.
KyString SourceExpression(const KyMaterialConfigurator& graph, const KyMaterialResource* input) {
    KyString expression(64u);
    const KyMaterialResourceBinding* binding = graph.GetBindingToInput(input);
    if (binding == nullptr) return expression;
    if (!IsEmpty(binding->GetVariableName())) {
        expression.Concatenate(Text(binding->GetVariableName()));
        return expression;
    }
    const KyMaterialResource* source = binding->GetOutputResource();
    if (source != nullptr && !IsEmpty(source->GetDefaultValue())) {
        expression.Concatenate(Text(source->GetType()));
        expression.Concatenate(Text(source->GetDefaultValue()));
        return expression;
    }
    for (uint32_t i = 0;; ++i) {
        const KyMaterialResourceBinding* other = graph.GetBindingFromOutput(source, i);
        if (other == nullptr) break;
        if (!IsEmpty(other->GetVariableName())) {
            expression.Concatenate(Text(other->GetVariableName()));
            break;
        }
    }
    return expression;
}

KyFixedString FirstNamedBindingFrom(const KyMaterialConfigurator& graph,
                                    const KyMaterialResource* output) {
    for (uint32_t i = 0;; ++i) {
        const KyMaterialResourceBinding* binding = graph.GetBindingFromOutput(output, i);
        if (binding == nullptr) return KyFixedString();
        if (!IsEmpty(binding->GetVariableName())) return binding->GetVariableName();
    }
}

// Appends an argument, starting a new line indented by eight when it
// would reach column 80.
struct CallLine {
    KyString text{256u};
    uint32_t length = 0;
    bool first = true;

    void Argument(const char* argument) {
        if (!first) {
            text.Concatenate(", ");
            length += 2;
        }
        first = false;
        const uint32_t size = static_cast<uint32_t>(std::strlen(argument));
        if (length + size < kCallColumns) {
            length += size;
        } else {
            text.Concatenate("\n        ");
            length = size + 8;
        }
        text.Concatenate(argument);
    }
};

void WriteCall(KyString& out, KyMaterialConfigurator& graph, const KyMaterialFragmentNode& fragment,
               uint32_t callNumber) {
    CallLine call;
    call.text.Concatenate("    ");
    FunctionName(call.text, fragment);
    call.text.Concatenate("(");
    call.length = call.text.Length();
    KyString declarations(128u);
    for (uint32_t i = 0; i < fragment.GetInputResourceCount(); ++i) {
        const KyMaterialResource* input = fragment.GetInputResource(i);
        if (input == nullptr) continue;
        KyString argument = SourceExpression(graph, input);
        // A wider float vector feeding a narrower input gives its first
        // components, written out: not every compiler narrows a vector
        // argument (a float4 into a float parameter) by itself.
        const KyMaterialResourceBinding* fed = graph.GetBindingToInput(input);
        if (!argument.IsEmpty() && fed != nullptr && fed->GetOutputResource() != nullptr &&
            !fed->GetOutputResource()->GetType().Equals(input->GetType())) {
            static const char* const kNarrowed[][2] = {
                {"float", ".x"}, {"float2", ".xy"}, {"float3", ".xyz"}};
            for (const auto& narrowed : kNarrowed)
                if (input->GetType().Equals(narrowed[0]) &&
                    std::strncmp(Text(fed->GetOutputResource()->GetType()), "float", 5) == 0)
                    argument.Concatenate(narrowed[1]);
        }
        if (argument.IsEmpty() && !IsEmpty(input->GetDefaultValue())) {
            argument.Concatenate(Text(input->GetType()));
            argument.Concatenate(Text(input->GetDefaultValue()));
        }
        call.Argument(argument.GetText());
    }
    for (uint32_t i = 0; i < fragment.GetOutputResourceCount(); ++i) {
        const KyMaterialResource* output = fragment.GetOutputResource(i);
        if (output == nullptr) continue;
        KyFixedString name = FirstNamedBindingFrom(graph, output);
        if (IsEmpty(name)) {
            char local[300];
            std::snprintf(local, sizeof(local), "%s_CallOut%u", Text(output->GetVariable()),
                          callNumber);
            name = KyFixedString(local);
            declarations.Concatenate("    ");
            declarations.Concatenate(Text(output->GetType()));
            declarations.Concatenate(" ");
            declarations.Concatenate(local);
            declarations.Concatenate(";\n");
            graph.SetBindingNamesFromOutput(output, name, true);
        }
        call.Argument(Text(name));
    }
    call.text.Concatenate(");");
    char heading[48];
    std::snprintf(heading, sizeof(heading), "\t// Function call #%u\n", callNumber);
    out.Concatenate(heading);
    out.Concatenate(declarations);
    out.Concatenate(call.text);
    out.Concatenate("\n");
}

// Outputs fed straight from a producer are assigned; outputs fed by a
// fragment were written by its call.
void WriteOutputAssignments(KyString& out, const KyMaterialConfigurator& graph,
                            const KyMaterialNode& consumer) {
    for (uint32_t i = 0; i < consumer.GetInputResourceCount(); ++i) {
        const KyMaterialResource* input = consumer.GetInputResource(i);
        if (input == nullptr) continue;
        for (uint32_t occurrence = 0;; ++occurrence) {
            const KyMaterialResourceBinding* binding = graph.GetBindingToInput(input, occurrence);
            if (binding == nullptr) break;
            const KyMaterialResourceProducerNode* producer = AsProducer(binding->GetOutputNode());
            const KyMaterialResource* source = binding->GetOutputResource();
            if (producer == nullptr || source == nullptr) continue;
            out.Concatenate("    Out.");
            out.Concatenate(Text(input->GetVariable()));
            out.Concatenate(" = ");
            if (StageIs(*producer, "Static")) {
                out.Concatenate(Text(source->GetType()));
                out.Concatenate(Text(source->GetDefaultValue()));
            } else if (StageIs(*producer, "Uniform")) {
                out.Concatenate(Text(source->GetVariable()));
            } else {
                out.Concatenate("In.");
                out.Concatenate(Text(source->GetVariable()));
            }
            out.Concatenate(";\n");
        }
    }
}

// The indexed-fetch form: each input member is fetched from its stream.
void WriteInstancingFetch(KyString& out, const KyMaterialConfigurator& graph,
                          const List<KyMaterialResource*>& members) {
    out.Concatenate("    int iDivIndex = (iIndex + 0.5) / g_XenonInstanceFrequency;\n");
    out.Concatenate("    int iModIndex = iIndex - (iDivIndex * g_XenonInstanceFrequency);\n");
    for (size_t m = 0; m < members.size(); ++m) {
        const KyMaterialResource& member = *members[m];
        uint32_t number = 0;
        for (size_t earlier = 0; earlier < m; ++earlier)
            if (members[earlier]->GetSemantic() == member.GetSemantic()) ++number;
        const bool position = std::strcmp(Text(member.GetSemantic()), "Position") == 0;
        const char* index = position && number != 0 ? "iDivIndex" : "iModIndex";
        const char* type = Text(member.GetType());
        const char* swizzle = std::strcmp(type, "float3") == 0   ? ".xyz"
                              : std::strcmp(type, "float2") == 0 ? ".xy"
                              : std::strcmp(type, "float") == 0  ? ".x"
                                                                 : "";
        const char* variable = Text(member.GetVariable());
        char line[1024];
        std::snprintf(line, sizeof(line),
                      "    float4 fTemp%s;\n    asm\n    {\n    vfetch fTemp%s, %s, %s%u;\n    };\n"
                      "    In.%s = fTemp%s%s;\n\n",
                      variable, variable, index, graph.GetPlatformSemantic(member.GetSemantic()),
                      number, variable, variable, swizzle);
        out.Concatenate(line);
    }
}

}  // namespace

// ===========================================================================
// [SECTION] Generate
// ===========================================================================

bool KyMaterialConfigurator::Generate(KyString& text, const char* /*key*/, uint32_t /*programType*/,
                                      KyMaterialResourceArray& uniforms) {
    text = "";
    if (GetBindingCount() == 0) return true;
    uniforms.RemoveAll();

    List<KyMaterialNode*> sorted;
    if (!SortNodes(*this, sorted)) return false;
    Prune(*this, sorted);

    if (m_uiInstancingMode == 1) {
        auto* frequency = new (std::nothrow) KyMaterialResource();
        if (frequency == nullptr) return false;
        frequency->SetType("float");
        frequency->SetVariable("g_XenonInstanceFrequency");
        frequency->SetSemantic("XenonInstanceFrequency");
        frequency->SetSource(KyMaterialResource::kSourcePredefined);
        uniforms.Add(KyPointer<KyMaterialResource>(frequency));
    }

    Sections sections;
    Banner(sections.functions, "Functions");
    for (KyMaterialNode* node : sorted) {
        if (IsConsumer(node)) {
            NameConsumerInputs(*this, *node, sections);
        } else if (const KyMaterialResourceProducerNode* producer = AsProducer(node)) {
            NameProducerOutputs(*this, *producer, sections, uniforms);
        } else if (const KyMaterialFragmentNode* fragment = AsFragment(node)) {
            // A fragment with no code for this target has no body to write:
            // the program cannot be made.
            const KyCodeBlock* block =
                fragment->GetCodeBlock(Text(m_kLanguage), Text(m_kPlatform), m_ppcTargets);
            if (block == nullptr) return false;
            bool written = false;
            for (const KyCodeBlock* done : sections.writtenBlocks)
                written = written || done == block;
            if (written) continue;
            WriteFunction(sections.functions, *fragment, *block);
            sections.writtenBlocks.push_back(block);
        }
    }

    KyString& header = sections.header;
    header.Concatenate("/*\nShader description:\n");
    header.Concatenate(m_kDescription);
    header.Concatenate("\n*/\n\n");
    header.Concatenate(kTypesBlock);
    Banner(header, "Constant variables");
    for (uint32_t i = 0; i < uniforms.GetSize(); ++i) {
        if (const KyMaterialResource* uniform = uniforms.GetAt(i)) {
            Declaration(header, *uniform);
            header.Concatenate(";\n");
        }
    }

    if (!sections.inputMembers.empty() || m_uiInstancingMode == 1)
        WriteStructure(sections.input, "Input", "Input", sections.inputMembers, *this);
    WriteStructure(sections.output, "Output", "Output", sections.outputMembers, *this);

    KyString& main = sections.main;
    Banner(main, "Main()");
    if (m_uiInstancingMode == 1) {
        main.Concatenate("Output Main(int iIndex : INDEX)\n{\n    Input In;\n    Output Out;\n");
        WriteInstancingFetch(main, *this, sections.inputMembers);
    } else if (sections.inputMembers.empty()) {
        // A program that reads no inputs (an unlit, untextured colour)
        // takes none: an input structure without members is refused by
        // some compilers.
        main.Concatenate("Output Main()\n{\n    Output Out;\n");
    } else {
        main.Concatenate("Output Main(Input In)\n{\n    Output Out;\n");
    }
    uint32_t callNumber = 0;
    for (KyMaterialNode* node : sorted) {
        if (const KyMaterialFragmentNode* fragment = AsFragment(node)) {
            WriteCall(main, *this, *fragment, callNumber++);
            main.Concatenate("\n");
        } else if (IsConsumer(node)) {
            WriteOutputAssignments(main, *this, *node);
        }
    }
    main.Concatenate("    return Out;\n");
    main.Concatenate("}\n\n");

    KyString joined(header.Length() + sections.functions.Length() + sections.input.Length() +
                    sections.output.Length() + main.Length());
    joined.Concatenate(header);
    joined.Concatenate(sections.functions);
    joined.Concatenate(sections.input);
    joined.Concatenate(sections.output);
    joined.Concatenate(main);
    text = joined;
    return true;
}
