// KySemanticAdapterTable: which mesh data stream feeds which vertex input of
// a shader. Each entry pairs a stream semantic (the engine's name and index
// of per-vertex data) with a shader semantic (the name and index the program
// reads), plus a component count and a shared-position byte. Every shader
// owns one, built from its vertex inputs; a renderer copies it per program
// and renumbers the indices the program cannot take.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTSlotArray.h"
#include "tov/Files/File.h"
#include "tov/Strings/InternedString.h"

// The program questions a renderer answers while it links a pass.
class KyProgramSemantics {
public:
    virtual ~KyProgramSemantics() = default;
    // Whether the program reads an input of this name and index.
    virtual bool AcceptsSemantic(const KyFixedString& name, uint32_t index) const = 0;
    // How many inputs of this name the program can read.
    virtual uint32_t GetSemanticCapacity(const KyFixedString& name) const = 0;
};

class KySemanticAdapterTable {
public:
    struct Entry {
        KyFixedString m_kStreamSemantic;  // empty: the entry is unused
        KyFixedString m_kShaderSemantic;
        uint8_t m_uiStreamSemanticIndex = 0;
        uint8_t m_uiShaderSemanticIndex = 0;
        uint8_t m_uiComponentCount = 0;
        uint8_t m_uiSharedPosition = 0;  // within an input shared by streams
        bool operator==(const Entry& other) const {
            return m_kStreamSemantic == other.m_kStreamSemantic && m_kShaderSemantic == other.m_kShaderSemantic &&
                   m_uiStreamSemanticIndex == other.m_uiStreamSemanticIndex &&
                   m_uiShaderSemanticIndex == other.m_uiShaderSemanticIndex &&
                   m_uiComponentCount == other.m_uiComponentCount && m_uiSharedPosition == other.m_uiSharedPosition;
        }
    };

    // One vertex input of a shader, as its declaration gives it.
    struct ShaderInput {
        int32_t m_iRegister = 0;   // -1 ends a list
        int32_t m_iKind = 0;       // the declaration's parameter kind
        uint32_t m_uiDataType = 2;  // the vertex declaration's data type
        KyFixedString m_kUsage;    // the name the program reads it by
        uint32_t m_uiUsageIndex = 0;
    };

    // The requirement names shader code compares mesh modifiers against.
    enum Requirement : uint32_t {
        kRequirementNone = 0,
        kTransformSkinned = 1,
        kTransformInstanced = 2,
        kMorphing = 3,
        kRequirementCount = 4,
    };

    explicit KySemanticAdapterTable(uint16_t entryCount = 0);
    KySemanticAdapterTable(const KySemanticAdapterTable&) = delete;
    KySemanticAdapterTable& operator=(const KySemanticAdapterTable&) = delete;

    // Empties every entry and sizes the table to `count`.
    bool SetNumEntries(uint32_t count);
    uint16_t GetNumEntries() const { return m_kEntries.GetAllocatedSize(); }
    uint16_t GetUsedSize() const { return m_kEntries.GetSize(); }
    // Entries with a stream semantic.
    uint32_t GetNumFilledTableEntries() const { return m_uiFilledCount; }
    const Entry& GetEntry(uint32_t entry) const { return m_kEntries.GetAt(entry); }

    // False, changing nothing, for an entry past the table.
    bool SetStreamSemantic(uint32_t entry, const KyFixedString& name, uint8_t index);
    bool SetShaderSemantic(uint32_t entry, const KyFixedString& name, uint8_t index);
    bool SetComponentCount(uint32_t entry, uint8_t count);
    bool SetSharedPosition(uint32_t entry, uint8_t position);
    // The entry after the last filled one while that is below the used size;
    // entry 0 of a used table with none filled; else a new entry appended.
    // kNoEntry when the table cannot grow.
    uint32_t GetFreeEntry();
    static constexpr uint32_t kNoEntry = 0xFFFFFFFF;

    bool Copy(const KySemanticAdapterTable& other);
    // An entry count, then per entry the stream and shader semantics as
    // length-prefixed texts and the four bytes. A count or text beyond the
    // bytes left, or a count past the 16-bit table, answers false and
    // leaves the table as it was.
    bool LoadBinary(tov::File& file);
    // One entry per input up to the first whose register is -1 (at most
    // `count`): the stream semantic of its parameter kind, its usage as the
    // shader semantic, the components of its data type.
    bool CreateFromShaderInputs(const ShaderInput* inputs, uint32_t count, bool bindPose = false);
    // A pass's table from the shader's: a copy, with stream indices raised
    // where the program refuses them and has room for the whole group of
    // a name. Nothing without the shader's table.
    static void ResolveForProgram(const KySemanticAdapterTable* shaderTable, KySemanticAdapterTable& passTable,
                                  const KyProgramSemantics& program);

    // Made and released by the scene-graph library's start-up and shutdown.
    static void InitNames();
    static void ShutdownNames();

private:
    // A copy of the entry, changed, stored back; false past the table.
    template <typename Change>
    bool ChangeEntry(uint32_t entry, Change&& change);

    uint32_t m_uiFilledCount = 0;
    KyTSlotArray<Entry> m_kEntries;
};
