// A chain of bones named "bone0", "bone1", ... under one root, each the
// child of the one before: the skeleton the animation benchmarks play.
#pragma once

#include <cstdint>
#include <string>

#include "engine/main/scene/KyNode.h"

namespace bench {

inline std::string BoneName(uint32_t b) { return "bone" + std::to_string(b); }

inline KyPointer<KyNode> BoneChain(const char* rootName, uint32_t bones) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(rootName));
    KyNode* parent = root;
    for (uint32_t b = 0; b < bones; ++b) {
        KyPointer<KyNode> bone = new KyNode();
        bone->SetName(KyFixedString(BoneName(b).c_str()));
        parent->AttachChild(bone);
        parent = bone;
    }
    return root;
}

}  // namespace bench
