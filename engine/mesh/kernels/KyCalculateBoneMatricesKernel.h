// The bone task's kernel: per bone, R · W · S as a KyBoneMatrix, where R is
// the skin's reference transform (input 0, one element: a KyTransform and a
// byte the kernel does not read), W the bone's world transform read through
// the pointer of input 1 and S its skin-to-bone transform (input 2);
// output 0 receives the matrices. Elements i of inputs 1 and 2 and of the
// output belong to bone i.
//
// Threads: a task-system worker, several blocks at once; each block writes
// only its own bones' matrices and takes no lock.
#pragma once

#include "engine/main/math/KyMath.h"
#include "engine/sluiceway/KySluicewayKernel.h"

// Input 0 of the bone task: the reference transform and the software bit.
struct KyBoneTaskParameters {
    KyTransform reference;        // R of the product
    uint8_t softwareSkinned = 0;  // written by the modifier for its own use
};

class KyCalculateBoneMatricesKernel : public KySluicewayKernel {
public:
    KyCalculateBoneMatricesKernel() : KySluicewayKernel("KyCalculateBoneMatricesKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
};
