// The native functions of the core runtime script module: an entity's
// scene-graph attachments, the world transform of a named node of its scene
// graph, ray queries, and the input listeners of the input script module.
// Entities are found through the entity manager; a missing entity, key,
// scene graph, node or service answers false (or the empty text, or 0).
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"

namespace bapiCoreRuntime {

using tun::EntityID;

bool AttachSceneGraphExpand(EntityID entity, const tov::utf8string& attachment,
                            const tov::utf8string& asset);
// The next three never make a missing key.
bool AttachSceneGraph(EntityID entity, const tov::utf8string& attachment,
                      const tov::utf8string& asset);
bool DetachSceneGraph(EntityID entity, const tov::utf8string& attachment);
bool DetachAllSceneGraph(EntityID entity);
tov::utf8string GetAttachedSceneGraph(EntityID entity, const tov::utf8string& attachment);
bool SetAttachmentOffset(EntityID entity, const tov::utf8string& attachment,
                         const tov::Point3& offset);
bool SetAttachmentRotation(EntityID entity, const tov::utf8string& attachment,
                           const tov::Point3& rotation);
bool SetAttachmentScale(EntityID entity, const tov::utf8string& attachment, float scale);
// Without the record: false and zeros.
bool GetAttachmentOffset(EntityID entity, const tov::utf8string& attachment, tov::Point3& out);
bool GetAttachmentRotation(EntityID entity, const tov::utf8string& attachment, tov::Point3& out);
bool GetAttachmentScale(EntityID entity, const tov::utf8string& attachment, float& out);
// The node's world translation, its rotation as angles in radians about X,
// Y and Z, and its scale; false and zeros when there is none.
bool GetSceneGraphNodeTransform(EntityID entity, const char* node, tov::Point3& translation,
                                tov::Point3& angles, float& scale);
// A direction shorter than 1e-8 answers false at once.
bool ClosestObjectOnRay(const tov::Point3& origin, const tov::Point3& direction, EntityID& entity,
                        float& distance);
bool DistanceToEntityAlongRay(const tov::Point3& origin, const tov::Point3& direction,
                              EntityID entity, float& distance);

}  // namespace bapiCoreRuntime

namespace tivInput {

// The callback id (0: nothing registered); ListenForInputStickEvent is the
// same function.
uint32_t ListenForInputActionEvent(tun::EntityID entity, const tov::utf8string& input,
                                   const tov::utf8string& behavior, uint32_t mode = 0);
uint32_t ListenForInputStickEvent(tun::EntityID entity, const tov::utf8string& input,
                                  const tov::utf8string& behavior, uint32_t mode = 0);
void ClearRegisteredInputEvents(tun::EntityID entity);
void ClearRegisteredInputEvent(uint32_t callbackId);

}  // namespace tivInput
