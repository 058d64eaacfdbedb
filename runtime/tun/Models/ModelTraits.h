// The trait and kind constants of models, properties and behaviours. Files
// name them by words; code tests the bits; scripts see them by these names.
#pragma once

#include <cstdint>

namespace tun {

enum ModelTrait : uint32_t {
    ModelTrait_None = 0,
    ModelTrait_Active = 0x1,
    ModelTrait_BuiltinModel = 0x4,
    ModelTrait_ReplicaBuiltinModel = 0x8,
    // Role-bound bits: consumed while a model is read, never stored.
    ModelTrait_ServerOnlyReplicaBuiltinModel = 0x08000000,
    ModelTrait_ClientOnlyReplicaBuiltinModel = 0x10000000,
    ModelTrait_ServerOnlyBuiltinModel = 0x20000000,
    ModelTrait_ClientOnlyBuiltinModel = 0x40000000,
    ModelTrait_ToolBuiltinModel = 0x80000000,
};

enum PropertyTrait : uint32_t {
    PropertyTrait_None = 0,
    PropertyTrait_ReadOnly = 0x1,
    PropertyTrait_Private = 0x2,
    PropertyTrait_Persisted = 0x4,
    // Backed by the component of an owned entity.
    PropertyTrait_FromBuiltinModel = 0x8,
    // Backed by the component of a replica.
    PropertyTrait_FromReplicaBuiltinModel = 0x10,
    // A replica may write it.
    PropertyTrait_Mutable = 0x20,
    PropertyTrait_ServerOnly = 0x40000000,
    PropertyTrait_ClientOnly = 0x80000000,
};

enum BehaviorTrait : uint32_t {
    BehaviorTrait_None = 0,
    // Not run on replicas.
    BehaviorTrait_Private = 0x1,
    // Run only on replicas.
    BehaviorTrait_ViewOnly = 0x8,
    // Never waits, so the per-entity limit never holds it back.
    BehaviorTrait_NoBlock = 0x10,
    BehaviorTrait_Extends = 0x20,
    // May run inside the call that asks for it.
    BehaviorTrait_Immediate = 0x40,
    BehaviorTrait_ServerExecOnly = 0x10000000,
    BehaviorTrait_ClientExecOnly = 0x20000000,
    BehaviorTrait_RemotelyVisible = 0x40000000,
    // Not from files: the descriptor has been resolved.
    BehaviorTrait_Init = 0x80000000,
};

enum BehaviorType : uint32_t {
    BehaviorType_Invalid = 0,
    // Native function found by the key "source!name".
    BehaviorType_C = 1,
    BehaviorType_Cpp = 2,
    // Run by the entity's component of the behaviour's model.
    BehaviorType_Builtin = 3,
    // Runs in another process; needs no source.
    BehaviorType_Remote = 4,
    // Runs the behaviours of the same name of its invocation order.
    BehaviorType_Virtual = 5,
    BehaviorType_Lua = 6,
    // Accepted and stored; no runtime serves it.
    BehaviorType_Python = 7,
    // A declaration only; never added to a model.
    BehaviorType_Abstract = 8,
};

// Role bits of the service manager's flags, asked while a model is read.
constexpr uint32_t kRoleClient = 1;
constexpr uint32_t kRoleServer = 2;
constexpr uint32_t kRoleTool = 4;

}  // namespace tun
