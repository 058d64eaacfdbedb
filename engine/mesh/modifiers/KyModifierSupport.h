// What the skinning, morph and instancing modifiers share: the semantic
// names they bind, the element of a mesh stream, and the holding of tasks
// and workflows from the task system's pools.
//
// Threads: the scene's thread, like the modifiers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/data/KyDataStream.h"

class KyAVObject;
class KyMesh;
class KySluicewayTask;
class KySluicewayWorkflow;

namespace KySemantic {
inline const KyFixedString& Position() {
    return KyStandardSemantics::Get(1);
}
inline const KyFixedString& Normal() {
    return KyStandardSemantics::Get(2);
}
inline const KyFixedString& Binormal() {
    return KyStandardSemantics::Get(3);
}
inline const KyFixedString& Tangent() {
    return KyStandardSemantics::Get(4);
}
inline const KyFixedString& TexCoord() {
    return KyStandardSemantics::Get(5);
}
inline const KyFixedString& BlendWeight() {
    return KyStandardSemantics::Get(6);
}
inline const KyFixedString& BlendIndices() {
    return KyStandardSemantics::Get(7);
}
inline const KyFixedString& Color() {
    return KyStandardSemantics::Get(8);
}
inline const KyFixedString& DataStream() {
    return KyStandardSemantics::Get(15);
}
inline const KyFixedString& Index() {
    return KyStandardSemantics::Get(16);
}
inline const KyFixedString& BonePalette() {
    return KyStandardSemantics::Get(18);
}
inline const KyFixedString& PositionBP() {
    return KyStandardSemantics::Get(20);
}
inline const KyFixedString& NormalBP() {
    return KyStandardSemantics::Get(21);
}
inline const KyFixedString& BinormalBP() {
    return KyStandardSemantics::Get(22);
}
inline const KyFixedString& TangentBP() {
    return KyStandardSemantics::Get(23);
}
inline const KyFixedString& MorphWeights() {
    return KyStandardSemantics::Get(24);
}
inline const KyFixedString& NormalShareIndex() {
    return KyStandardSemantics::Get(25);
}
inline const KyFixedString& NormalShareGroup() {
    return KyStandardSemantics::Get(26);
}
inline const KyFixedString& Transforms() {
    return KyStandardSemantics::Get(27);
}
inline const KyFixedString& InstanceTransforms() {
    return KyStandardSemantics::Get(28);
}
}  // namespace KySemantic

// A mesh's stream bound to (semantic, index) and the element of it.
struct KyBoundElement {
    KyDataStream* stream = nullptr;  // null when the mesh has none
    KyDataStreamElement element;     // offset and format inside the stream's record

    static KyBoundElement Find(const KyMesh* mesh, const KyFixedString& semantic, uint32_t index);
    explicit operator bool() const { return stream != nullptr; }
    uint32_t GetFormat() const { return element.m_format; }
    // Component count × component size.
    uint32_t GetElementSize() const;
    uint32_t GetRecordCount() const { return stream != nullptr ? stream->GetRecordCount() : 0; }
};

// A pool task held by a modifier: Release disables it and forgets its
// kernel before dropping the reference, so a workflow that still lists it
// runs nothing of a kernel its owner deleted.
void KyReleaseTask(KySluicewayTask*& task);

// Elements a block of a per-vertex task gets so that the threads that run
// its workflow, the workers and the client that waits for it (which runs
// blocks too), at most one a processor, each get several blocks: a task
// left as one block ran on one thread however many workers there were, and
// blocks claimed one at a time even out a thread that starts late or is
// slowed by other work. At least kMinimumSplitBlock elements a block (a
// claim costs well under a microsecond; such a block some 5-15 us of
// skinning), at most kBlocksPerThread blocks a thread, a multiple of 64
// elements (neighbouring blocks of a line-aligned stream never write into
// one cache line, whatever the stride); kUnlimitedBlock when there is
// nothing to share (no workers, or too few elements for two blocks).
constexpr uint32_t kMinimumSplitBlock = 512;
constexpr uint32_t kBlocksPerThread = 16;
int32_t KySplitBlockSizeFor(uint32_t elements, uint32_t threads);
// The same for the task system as it runs now.
int32_t KySplitBlockSize(uint32_t elements);

// The workflow a submission went into, held with a reference of its own.
class KyHeldWorkflow {
public:
    KyHeldWorkflow() = default;
    ~KyHeldWorkflow() { Drop(); }
    KyHeldWorkflow(const KyHeldWorkflow&) = delete;
    KyHeldWorkflow& operator=(const KyHeldWorkflow&) = delete;

    // Holds the workflow (null holds nothing) in place of the one before.
    void Hold(KySluicewayWorkflow* workflow);
    // Waits without a time-out, then drops it.
    void WaitAndDrop();
    void Drop();
    bool IsHeld() const { return m_workflow != nullptr; }
    KySluicewayWorkflow* Get() const { return m_workflow; }

private:
    KySluicewayWorkflow* m_workflow = nullptr;
};

// The top of the tree an object hangs in; null for a parent chain longer
// than any scene's (a file may make one loop). Skins point at their bones
// without holding them, so the loaders refuse a bone whose top is none of
// the file's top-level trees.
const KyAVObject* KyTopOfTree(const KyAVObject* object);
// Every object of the top-level objects' trees, reached through the nodes'
// children, each once (a file's children may repeat an object): what the
// trees hold, for the post-load functions of parts that point at objects
// without holding them.
std::vector<KyAVObject*> KyObjectsOfTrees(const std::vector<KyPointer<KyObject>>& topObjects);
