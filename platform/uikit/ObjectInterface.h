// The operations on kit objects that values forward to. Each movie view has
// one; a value names it together with the object.
//
// Thread: the movie's thread (the main thread).
#pragma once

#include <cstdint>

#include "platform/uikit/Value.h"

namespace uikit {

class ObjectInterface {
public:
    virtual ~ObjectInterface() = default;

    virtual void AddRef(KitObject* object) = 0;
    virtual void Release(KitObject* object) = 0;

    virtual bool HasMember(KitObject* object, const char* name) = 0;
    virtual bool GetMember(KitObject* object, const char* name, Value* out) = 0;
    virtual bool SetMember(KitObject* object, const char* name, const Value& value) = 0;
    virtual bool DeleteMember(KitObject* object, const char* name) = 0;
    virtual void VisitMembers(KitObject* object, Value::MemberVisitor* visitor) = 0;
    // A method of the object (a native or script function member); false
    // when the object has no function of that name.
    virtual bool Invoke(KitObject* object, const char* name, Value* result, const Value* arguments,
                        uint32_t count) = 0;

    virtual uint32_t GetArraySize(KitObject* object) = 0;
    virtual bool SetArraySize(KitObject* object, uint32_t size) = 0;
    virtual bool GetElement(KitObject* object, uint32_t index, Value* out) = 0;
    virtual bool SetElement(KitObject* object, uint32_t index, const Value& value) = 0;
    virtual void VisitElements(KitObject* object, Value::ArrayVisitor* visitor, uint32_t index,
                               uint32_t count) = 0;

    virtual bool GetDisplayInfo(KitObject* object, DisplayInfo* info) = 0;
    virtual bool SetDisplayInfo(KitObject* object, const DisplayInfo& info) = 0;
    virtual bool GetDisplayMatrix(KitObject* object, Matrix2D* matrix) = 0;
    virtual bool SetDisplayMatrix(KitObject* object, const Matrix2D& matrix) = 0;
    virtual bool GetMatrix3D(KitObject* object, Matrix3D* matrix) = 0;
    virtual bool SetMatrix3D(KitObject* object, const Matrix3D& matrix) = 0;
    virtual bool SetText(KitObject* object, const char* text, bool html) = 0;
    virtual bool GetText(KitObject* object, Value* out) = 0;
    // label null: `frame` counts from 1.
    virtual bool GotoFrame(KitObject* object, const char* label, uint32_t frame, bool play) = 0;
    virtual bool AttachMovie(KitObject* object, Value* out, const char* symbol,
                             const char* instance, int32_t depth, const Value* initialObject) = 0;
};

}  // namespace uikit
