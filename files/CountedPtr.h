// The counted pointer of file objects and name atoms: anything with AddRef and
// Release, whose new objects start at a count of 0.
#pragma once

#include <utility>

template <typename T>
class CountedPtr {
public:
    CountedPtr() = default;
    CountedPtr(T* target) : m_target(target) {  // NOLINT: implicit by design
        if (m_target != nullptr) m_target->AddRef();
    }
    CountedPtr(const CountedPtr& other) : CountedPtr(other.m_target) {}
    CountedPtr(CountedPtr&& other) noexcept : m_target(other.m_target) { other.m_target = nullptr; }
    template <typename U>
    CountedPtr(const CountedPtr<U>& other) : CountedPtr(other.Get()) {}
    ~CountedPtr() {
        if (m_target != nullptr) m_target->Release();
    }

    // Takes over a reference the caller already holds (FileNameAtom::Intern
    // hands its atom out with one).
    static CountedPtr Adopt(T* target) {
        CountedPtr result;
        result.m_target = target;
        return result;
    }

    // The new reference is taken before the old one goes, so that assigning
    // an object reached through the old one is safe.
    CountedPtr& operator=(T* target) {
        if (target == m_target) return *this;
        if (target != nullptr) target->AddRef();
        T* old = m_target;
        m_target = target;
        if (old != nullptr) old->Release();
        return *this;
    }
    CountedPtr& operator=(const CountedPtr& other) { return *this = other.m_target; }
    CountedPtr& operator=(CountedPtr&& other) noexcept {
        if (this != &other) {
            T* old = m_target;
            m_target = other.m_target;
            other.m_target = nullptr;
            if (old != nullptr) old->Release();
        }
        return *this;
    }

    // Gives the reference up without releasing it.
    T* Detach() {
        T* target = m_target;
        m_target = nullptr;
        return target;
    }

    T* Get() const { return m_target; }
    T* operator->() const { return m_target; }
    T& operator*() const { return *m_target; }
    explicit operator bool() const { return m_target != nullptr; }
    operator T*() const { return m_target; }  // NOLINT: implicit by design

private:
    T* m_target = nullptr;
};
