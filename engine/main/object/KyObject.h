// KyObject: the scene object root. Type records and kind tests, cloning
// through a KyCloneContext, the hooks through which KyStream loads, links,
// registers and saves objects of any class, equality and debug strings.
//
// Every hook chains base class first: LoadBinary, then ResolveLinks and
// FinishLinks; RegisterForSave, then SaveBinary; CreateClone (constructing
// the class and calling CopyMembers level by level), then FixUpClone over the
// whole source tree.
#pragma once

#include <cstdint>
#include <new>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"

class KyObject;
class KyStream;
class KyAllocationGroup;

// The context of one clone operation. Both maps are keyed by the source
// object's address.
class KyCloneContext {
public:
    // How clones of named objects are named.
    enum CopyType : int32_t {
        kCopyNone = 0,    // unnamed
        kCopyExact = 1,   // the same name
        kCopyUnique = 2,  // the name followed by the append character
    };
    // Which effects a cloned node keeps, and which nodes a cloned effect lists.
    enum Relation : int32_t {
        kRelationNone = 0,
        kRelationCloned = 1,  // only those cloned in the same process
        kRelationAll = 2,     // the clone where one exists, else the source
    };

    explicit KyCloneContext(uint32_t bucketCount = 37)
        : m_cloneMap(bucketCount),
          m_processMap(bucketCount),
          m_copyType(ms_defaultCopyType),
          m_appendChar(ms_defaultAppendChar) {}

    // Source → clone; not counted (the clones are held by their owners).
    KyTHashMap<const KyObject*, KyObject*> m_cloneMap;
    // Objects whose FixUpClone already ran.
    KyTHashMap<const KyObject*, bool> m_processMap;
    int32_t m_copyType;
    int32_t m_effectRelation = kRelationCloned;
    int32_t m_affectedNodeRelation = kRelationCloned;
    char m_appendChar;

    // Engine-wide defaults a new context takes; set by the main thread.
    static int32_t ms_defaultCopyType;
    static char ms_defaultAppendChar;
};

// A create function of the loader registry: the argument strings of the
// file's class entry (null and 0 when there are none). Answers a new object,
// or null when it cannot.
using KyObjectCreateFunction = KyObject* (*)(const char** arguments, uint32_t count);

class KyObject : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;

    KyObject() = default;
    ~KyObject() override = default;

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    // Abstract classes answer the object itself; concrete ones a new instance
    // filled by CopyMembers.
    virtual KyObject* CreateClone(KyCloneContext& context) { return this; }
    virtual void LoadBinary(KyStream& stream) {}
    virtual void ResolveLinks(KyStream& stream) {}
    // Registers the object; false when it was registered before.
    virtual bool RegisterForSave(KyStream& stream);
    virtual void SaveBinary(KyStream& stream) {}
    // Same class name, compared as text.
    virtual bool IsEqual(const KyObject* other) const;
    virtual void GetDebugStrings(KyDebugStringArray& strings) const;
    virtual void FixUpClone(KyCloneContext& context);
    virtual void FinishLinks(KyStream& stream) {}
    virtual bool CanSkipInStream() const { return false; }
    virtual bool GetStreamClassName(char* buffer, uint32_t size) const {
        return GetRTTI()->CopyName(buffer, size);
    }
    virtual uint32_t GetGroupAllocationSize() const { return 0; }
    virtual KyAllocationGroup* GetAllocationGroup() const { return nullptr; }
    virtual void SetAllocationGroup(KyAllocationGroup* group) {}

    // Clones this object and everything it owns with a fresh context
    // (37 buckets, the engine defaults).
    KyObject* Clone();
    // The clone already made in this process, else a new one.
    KyObject* Clone(KyCloneContext& context);
    // CreateClone then FixUpClone with a context the caller set up.
    KyObject* CloneWithProcess(KyCloneContext& context);
    // An equal object graph made by saving this object into memory and
    // loading it back; null when either fails.
    KyPointer<KyObject> CreateDeepCopy();

    bool IsKindOf(const KyRTTI* rtti) const { return GetRTTI()->IsKindOf(rtti); }
    bool IsExactKindOf(const KyRTTI* rtti) const { return GetRTTI() == rtti; }

    // For an in-place rebuild (KyReinitialize).
    using KySharedObject::RestoreRefCount;

protected:
    void CopyMembers(KyObject* clone, KyCloneContext& context);
};

// Two linked objects are alike when both are absent, or both present and
// equal by IsEqual.
template <typename T>
bool KyBothAbsentOrEqual(const T* a, const T* b) {
    if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
    return a->IsEqual(b);
}

// Kind tests; every form is false (or null) for a null object.
inline bool KyIsKindOf(const KyRTTI* rtti, const KyObject* object) {
    return object != nullptr && object->IsKindOf(rtti);
}
inline bool KyIsExactKindOf(const KyRTTI* rtti, const KyObject* object) {
    return object != nullptr && object->IsExactKindOf(rtti);
}
template <typename T>
T* KyDynamicCast(KyObject* object) {
    return KyIsKindOf(&T::ms_RTTI, object) ? static_cast<T*>(object) : nullptr;
}
template <typename T>
const T* KyDynamicCast(const KyObject* object) {
    return KyIsKindOf(&T::ms_RTTI, object) ? static_cast<const T*>(object) : nullptr;
}
// The kind test of classes that carry a type record without deriving from
// KyObject: their GetRTTI answers their record. The object must not be null.
template <typename T, typename U>
T* KyRecordCast(U* object) {
    return object->GetRTTI()->IsKindOf(&T::ms_RTTI) ? static_cast<T*>(object) : nullptr;
}

// The create function of a class with a default constructor.
template <typename T>
KyObject* KyCreateObject(const char** arguments, uint32_t count) {
    return new (std::nothrow) T();
}

// The creation request that asks a create function to rebuild an existing
// object in place: two arguments, the marker and then the object. A file's
// class entry cannot form it: its arguments point into the entry's text.
constexpr uint32_t kKyRebuildArgumentCount = 2;
inline const char* KyRebuildMarker() {
    return reinterpret_cast<const char*>(~uintptr_t{0});
}
struct KyRebuildRequest {
    explicit KyRebuildRequest(KyObject* object)
        : arguments{KyRebuildMarker(), reinterpret_cast<const char*>(object)} {}
    const char* arguments[kKyRebuildArgumentCount];
};
inline bool KyIsRebuildRequest(const char** arguments, uint32_t count) {
    return count == kKyRebuildArgumentCount && arguments != nullptr &&
           arguments[0] == KyRebuildMarker();
}
// The object an in-place request names; null for a request for a new object.
inline KyObject* KyRebuildTarget(const char** arguments, uint32_t count) {
    if (!KyIsRebuildRequest(arguments, count)) return nullptr;
    return reinterpret_cast<KyObject*>(const_cast<char*>(arguments[1]));
}

// The create function of the loader protocol: a new default object, or, for
// an in-place request, the named object's members destroyed and a default
// object constructed on the same storage with the reference count it had,
// so the references already held to it stay valid. The object must be of
// exactly this class (another size or layout cannot be rebuilt as it): a
// missing or other object is refused with null and left as it was.
template <typename T>
KyObject* KyCreateOrRebuildObject(const char** arguments, uint32_t count) {
    if (!KyIsRebuildRequest(arguments, count)) return new (std::nothrow) T();
    KyObject* object = KyRebuildTarget(arguments, count);
    if (object == nullptr || !object->IsExactKindOf(&T::ms_RTTI)) return nullptr;
    T* old = static_cast<T*>(object);
    const uint32_t references = old->GetRefCount();
    old->~T();
    T* rebuilt = ::new (static_cast<void*>(old)) T();
    rebuilt->RestoreRefCount(references);
    return rebuilt;
}

// In the body of a concrete class: its type record, cloning and creation.
#define KY_DECLARE_CLONING(classname)                                  \
public:                                                                \
    KyObject* CreateClone(KyCloneContext& context) override;           \
                                                                       \
protected:                                                             \
    void CopyMembers(classname* clone, KyCloneContext& context);       \
                                                                       \
public:

// A concrete class's CreateClone: a default instance filled by CopyMembers.
#define KY_IMPLEMENT_CLONING(classname)                                \
    KyObject* classname::CreateClone(KyCloneContext& context) {        \
        classname* clone = new (std::nothrow) classname();             \
        if (clone != nullptr) CopyMembers(clone, context);             \
        return clone;                                                  \
    }
