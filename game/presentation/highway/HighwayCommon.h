// The property ids every highway part reads or writes, and the small helpers
// they share (locator names, asset texts, the meshes of a scene).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace tqhighway {

constexpr uint32_t kVisible = 0xA0B6B179;    // Boolean
constexpr uint32_t kPosition = 0xFD95CA52;   // Point3
constexpr uint32_t kDirection = 0x68C7C29D;  // Point3, degrees X, Y, Z
constexpr uint32_t kLoaded = 0x17AEBA8E;     // Boolean: the spawned entity is usable
constexpr uint32_t kReadyB = 0x76BC3905;     // Boolean
constexpr uint32_t kMarkerFlag = 0xE30206B4;  // Boolean

inline std::string Format(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

inline std::string Format(const char* pattern, const char* suffix, int value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, suffix, value);
    return text;
}

inline bool IsUrn(const std::string& text) { return text.rfind("urn:", 0) == 0; }

// Every mesh of exactly the class KyMesh below the object, depth first.
inline void CollectMeshes(KyAVObject* object, std::vector<KyMesh*>& meshes) {
    if (object == nullptr) return;
    if (KyIsExactKindOf(&KyMesh::ms_RTTI, object)) meshes.push_back(static_cast<KyMesh*>(object));
    if (KyNode* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) CollectMeshes(node->GetAt(i), meshes);
    }
}

inline tov::Point3 Plus(const tov::Point3& a, const tov::Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline tov::Point3 Minus(const tov::Point3& a, const tov::Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

inline tov::Point3 WorldOf(const KyAVObject* node) {
    return node != nullptr ? node->GetWorldTransform().translate : tov::Point3();
}

}  // namespace tqhighway
