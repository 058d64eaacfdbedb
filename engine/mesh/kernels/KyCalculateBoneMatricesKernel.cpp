// Bone matrices: two transform products and one conversion per bone.
#include "engine/mesh/kernels/KyCalculateBoneMatricesKernel.h"

#include "engine/mesh/kernels/KyBoneMatrix.h"

// Writes one bone matrix per element from a shared reference transform, the bone's world transform
// and its skin-to-bone transform, and writes nothing if the count is zero or a block is absent.
void KyCalculateBoneMatricesKernel::Execute(KySluicewayWorkload& workload) {
    const uint32_t count = workload.m_elementCount;
    if (count == 0 || workload.m_inputCount < 3 || workload.m_outputCount < 1) return;
    const KySluicewayStreamBlock& parameters = workload.GetInput(0);
    const KySluicewayStreamBlock& worlds = workload.GetInput(1);
    const KySluicewayStreamBlock& skinToBone = workload.GetInput(2);
    const KySluicewayStreamBlock& output = workload.GetOutput(0);
    if (parameters.m_base == nullptr || worlds.m_base == nullptr || skinToBone.m_base == nullptr ||
        output.m_base == nullptr)
        return;
    // Once per block, not per bone.
    const KyTransform reference = parameters.Element<KyBoneTaskParameters>(0)->reference;
    for (uint32_t i = 0; i < count; ++i) {
        // The stream holds pointers to transforms, hence two dereferences: one for the element,
        // one for the transform.
        const KyTransform world = **worlds.Element<const KyTransform*>(i);
        // The order of the products matters, as transform multiplication does not commute.
        const KyTransform first = reference * world;
        const KyTransform product = first * *skinToBone.Element<KyTransform>(i);
        *output.Element<KyBoneMatrix>(i) = KyBoneMatrix::FromTransform(product);
    }
}
