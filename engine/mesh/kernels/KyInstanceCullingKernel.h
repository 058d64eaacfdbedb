// The instancing modifier's culling task's kernel: per block of instances,
// the model bound moved by each instance's transform is tested against six
// frustum planes; the transforms of the visible ones are staged in the
// block's part of the scratch output, then appended to the rendered output
// at a range reserved by one atomic add on the shared visible count.
//
// Bindings: inputs 0 the instance transforms (48 bytes: three rows of
// four floats, row j holding column j of rotation × scale and translation
// j), 1 the model bound, 2 six planes (normal, constant: inside where
// normal · p − constant > 0), 3 the visible count (unsigned 32-bit, 0
// before the task runs), 4 the instance scales; outputs 0 the rendered
// transforms, 1 the scratch.
//
// Threads: a task-system worker, several blocks at once; the visible count
// is the one location they share.
#pragma once

#include "engine/sluiceway/KySluicewayKernel.h"

class KyInstanceCullingKernel : public KySluicewayKernel {
public:
    KyInstanceCullingKernel() : KySluicewayKernel("KyInstanceCullingKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
};
