// The root interface of every framework object: reference count, class id and
// interface queries over the class's static record.
#pragma once

#include <atomic>
#include <cstdint>

#include "tov/Memory/Memory.h"
#include "tov/Object/ClassInfo.h"

namespace tov {

class IBase {
public:
    static constexpr ClassID kClassID = kIBaseClassID;
    static void AddClassInfo(ClassInfo& info, int32_t thisOffset) {
        info.AddInterface("IBase", kIBaseClassID, thisOffset, nullptr);
    }

    // Destroys the object and frees its memory through tov::Delete.
    virtual void DeleteThis() { delete this; }
    virtual void IncRefCount() = 0;
    // Destroys the object when the count reaches 0.
    virtual void DecRefCount() = 0;
    virtual int32_t GetRefCount() const = 0;
    virtual bool QueryInterface(ClassID id, void** out) = 0;
    virtual bool QueryInterface(ClassID id, void** out) const = 0;
    virtual const ClassInfo* GetClassDesc() const = 0;
    virtual ClassID GetClassID() const {
        const ClassInfo* info = GetClassDesc();
        return info != nullptr && info->GetCount() > 0 ? info->GetEntry(0).id : kIBaseClassID;
    }
    virtual ~IBase() = default;

    // Objects live in memory of the allocation entry points; the sized delete
    // hands the object's own size back.
    static void* operator new(size_t size) { return ::tov::New(size); }
    static void operator delete(void* pointer, size_t size) { ::tov::Delete(pointer, size); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// Typed query: the adjusted pointer, or null.
template <typename T>
T* QueryInterfaceAs(IBase* object) {
    void* out = nullptr;
    if (object == nullptr || !object->QueryInterface(T::kClassID, &out)) return nullptr;
    return static_cast<T*>(out);
}

template <typename T>
const T* QueryInterfaceAs(const IBase* object) {
    void* out = nullptr;
    if (object == nullptr || !object->QueryInterface(T::kClassID, &out)) return nullptr;
    return static_cast<const T*>(out);
}

}  // namespace tov

// In an abstract interface: its id and builder (no record of its own).
//   TOV_DECLARE_INTERFACE(IMessage, 0xE000000B, IStreamable)
#define TOV_DECLARE_INTERFACE(ClassName, ID, BaseName)                               \
public:                                                                              \
    static constexpr ::tov::ClassID kClassID = (ID);                                 \
    static void AddClassInfo(::tov::ClassInfo& info, int32_t thisOffset) {           \
        info.AddInterface(#ClassName, kClassID, thisOffset, nullptr);                \
        BaseName::AddClassInfo(info, thisOffset);                                    \
    }

// In a class with a record of its own; pair with TOV_IMPLEMENT_CLASS in the .cpp.
#define TOV_DECLARE_CLASS(ClassName, ID)                                             \
public:                                                                              \
    static constexpr ::tov::ClassID kClassID = (ID);                                 \
    static const ::tov::ClassInfo s_classInfo;                                       \
    static void AddClassInfo(::tov::ClassInfo& info, int32_t thisOffset);            \
    const ::tov::ClassInfo* GetClassDesc() const override { return &s_classInfo; }   \
    bool QueryInterface(::tov::ClassID id, void** out) override {                    \
        return s_classInfo.QueryInterface(this, id, out);                            \
    }                                                                                \
    bool QueryInterface(::tov::ClassID id, void** out) const override {              \
        return s_classInfo.QueryInterface(this, id, out);                            \
    }

// Builder of a class with a single base chain.
#define TOV_IMPLEMENT_CLASS(ClassName, BaseName)                                     \
    void ClassName::AddClassInfo(::tov::ClassInfo& info, int32_t thisOffset) {       \
        info.AddInterface(#ClassName, kClassID, thisOffset, &s_classInfo);           \
        BaseName::AddClassInfo(info, thisOffset);                                    \
    }                                                                                \
    const ::tov::ClassInfo ClassName::s_classInfo(&ClassName::AddClassInfo);

// Reference counting kept in the class itself. Plain: for objects that only
// the main thread touches. Interlocked: for objects that cross threads.
#define TOV_DECLARE_REFCOUNT_PLAIN                                                   \
public:                                                                              \
    void IncRefCount() override { ++m_refCount; }                                    \
    void DecRefCount() override {                                                    \
        if (--m_refCount == 0) DeleteThis();                                         \
    }                                                                                \
    int32_t GetRefCount() const override { return m_refCount; }                      \
                                                                                     \
private:                                                                             \
    int32_t m_refCount = 0;

#define TOV_DECLARE_REFCOUNT_INTERLOCKED                                             \
public:                                                                              \
    void IncRefCount() override { m_refCount.fetch_add(1, std::memory_order_relaxed); } \
    void DecRefCount() override {                                                    \
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) DeleteThis();   \
    }                                                                                \
    int32_t GetRefCount() const override {                                           \
        return m_refCount.load(std::memory_order_relaxed);                           \
    }                                                                                \
                                                                                     \
private:                                                                             \
    std::atomic<int32_t> m_refCount{0};
