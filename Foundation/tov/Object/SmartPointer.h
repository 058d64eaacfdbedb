// The intrusive counted pointer through which framework objects are held.
#pragma once

#include <utility>

#include "tov/Object/IBase.h"

namespace tov {

template <typename T>
class SmartPointer {
public:
    SmartPointer() = default;
    SmartPointer(T* target) : m_target(target) {  // NOLINT: implicit by design
        if (m_target != nullptr) m_target->IncRefCount();
    }
    SmartPointer(const SmartPointer& other) : SmartPointer(other.m_target) {}
    SmartPointer(SmartPointer&& other) noexcept : m_target(other.m_target) {
        other.m_target = nullptr;
    }
    template <typename U>
    SmartPointer(const SmartPointer<U>& other) : SmartPointer(other.Get()) {}
    ~SmartPointer() {
        if (m_target != nullptr) m_target->DecRefCount();
    }

    // The new target's reference is taken before the old one is released, so
    // that `p = p->next` cannot free the object it is about to hold.
    SmartPointer& operator=(T* target) {
        if (target == m_target) return *this;
        if (target != nullptr) target->IncRefCount();
        T* old = m_target;
        m_target = target;
        if (old != nullptr) old->DecRefCount();
        return *this;
    }
    SmartPointer& operator=(const SmartPointer& other) { return *this = other.m_target; }
    SmartPointer& operator=(SmartPointer&& other) noexcept {
        if (this != &other) {
            T* old = m_target;
            m_target = other.m_target;
            other.m_target = nullptr;
            if (old != nullptr) old->DecRefCount();
        }
        return *this;
    }

    T* Get() const { return m_target; }
    T* operator->() const { return m_target; }
    T& operator*() const { return *m_target; }
    explicit operator bool() const { return m_target != nullptr; }
    operator T*() const { return m_target; }  // NOLINT: implicit by design

private:
    T* m_target = nullptr;
};

using IBasePtr = SmartPointer<IBase>;

}  // namespace tov
