// ActionScript objects with native methods, and native data tied to the
// lifetime of an ActionScript object.
//
// A native method object serves as the kit's function handler: each entry of
// its method table becomes a function member of the ActionScript object,
// made with this object as handler and the entry as user data, so a call
// reaches the entry's member operation with no name lookup. The kit's
// functions hold the counts; the creator drops its own after construction,
// and the native object lives as long as the movie keeps any of them.
//
// Thread: the movie's (the main thread).
#pragma once

#include <cstdint>

#include "platform/uikit/Kit.h"

// One row of a method table; a row with a null name ends it.
template <typename Native>
struct GFxNativeMethod {
    const char* name;                                                      // the member's name
    void (Native::*method)(const uikit::FunctionHandler::Params& params);  // its operation
};

template <typename Native>
class GFxNativeMethodObject : public uikit::FunctionHandler {
public:
    void Call(const Params& params) override {
        const auto* row = static_cast<const GFxNativeMethod<Native>*>(params.userData);
        if (row != nullptr && row->method != nullptr)
            (static_cast<Native*>(this)->*row->method)(params);
    }

protected:
    // Every row of the table as a function member of `object`, in table order.
    void GiveMethods(uikit::MovieView* movie, uikit::Value& object,
                     const GFxNativeMethod<Native>* table) {
        if (movie == nullptr || !object.IsObject()) return;
        for (const GFxNativeMethod<Native>* row = table; row->name != nullptr; ++row) {
            uikit::Value function;
            movie->CreateFunction(&function, this, const_cast<GFxNativeMethod<Native>*>(row));
            object.SetMember(row->name, function);
        }
    }
};

// The bridge's list of live query and binding objects of one movie. Counted:
// each linked object holds it, so an object that outlives the bridge's
// handler still unlinks from a list that exists.
class GFxLiveObjects final : public uikit::RefCounted {
public:
    // A member of the list (the query and binding objects).
    class Link {
    public:
        Link* next = nullptr;            // toward the back
        Link* previous = nullptr;        // toward the front
        GFxLiveObjects* list = nullptr;  // null: not linked
    };
    // At the front.
    void LinkFront(Link* link);
    void Unlink(Link* link);
    uint32_t GetCount() const { return m_count; }
    Link* GetFront() const { return m_front; }

private:
    Link* m_front = nullptr;
    uint32_t m_count = 0;
};

// Native data whose life is an ActionScript object's: construction puts a
// function member "_TQGfxUserData_Function" on the object with this as its
// handler, so the object's collection drops the last count the kit holds.
// The object itself is held weakly (no count), else it would never go;
// Object() makes a counted value of it for the length of a use.
class TQGfxUserData : public uikit::FunctionHandler {
public:
    static constexpr const char* kMemberName = "_TQGfxUserData_Function";
    TQGfxUserData(const uikit::Value& object, uikit::MovieView* movie);
    ~TQGfxUserData() override;
    // Calling the member from ActionScript does nothing.
    void Call(const Params&) override {}

protected:
    // A counted value of the object (undefined when it was no object).
    uikit::Value Object() const;

private:
    uikit::ObjectInterface* m_objects = nullptr;  // the movie's; no count
    uikit::KitObject* m_object = nullptr;         // no count: the weak copy
    uikit::ValueKind m_kind = uikit::kValueUndefined;
};
