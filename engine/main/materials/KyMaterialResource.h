// KyMaterialResource: one socket of a material graph node (an input or an
// output of a fragment, a program input or output), or one uniform of a
// program. Resources are shared by the nodes that list them and by the
// bindings that connect them; one thread builds a graph at a time.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyMaterialResource : public KySharedObject {
public:
    // Where a uniform's value comes from.
    enum Source : uint32_t {
        kSourceNone = 0,        // an ordinary socket
        kSourceObject = 1,      // a value of a light or texture effect
        kSourcePredefined = 2,  // a predefined constant or a texture sampler
        kSourceLiteral = 3,     // a literal constant of the "Statics" node
        kSourceAttribute = 4,   // a shader attribute of the object
        kSourceGlobal = 5,      // a global shader constant
    };

    // Empty names, count 1, source 0, extra data 0, object type 0.
    KyMaterialResource() = default;

    // HLSL type name ("float4", "sampler2D", "BONEMATRIX_TYPE" ...).
    const KyFixedString& GetType() const { return m_kType; }
    void SetType(const KyFixedString& type) { m_kType = type; }
    // What the value means: a vertex semantic ("Position", "TexCoord") for
    // program inputs and outputs, the constant-map name for uniforms.
    const KyFixedString& GetSemantic() const { return m_kSemantic; }
    void SetSemantic(const KyFixedString& semantic) { m_kSemantic = semantic; }
    // A qualifier of the semantic, copied with the resource, never written.
    const KyFixedString& GetLabel() const { return m_kLabel; }
    void SetLabel(const KyFixedString& label) { m_kLabel = label; }
    // The name code refers to it by; nodes look their resources up by it.
    const KyFixedString& GetVariable() const { return m_kVariable; }
    void SetVariable(const KyFixedString& variable) { m_kVariable = variable; }
    // Literal text written after the type to form a constant expression
    // ("(0, 0, 0, 0)"); empty when none.
    const KyFixedString& GetDefaultValue() const { return m_kDefaultValue; }
    void SetDefaultValue(const KyFixedString& value) { m_kDefaultValue = value; }
    // Array length; other than 1 it is written as "[count]".
    uint32_t GetCount() const { return m_uiCount; }
    void SetCount(uint32_t count) { m_uiCount = count; }
    uint32_t GetSource() const { return m_uiSource; }
    void SetSource(uint32_t source) { m_uiSource = source; }
    // A predefined mapping's extra value, or an object's index.
    uint32_t GetExtraData() const { return m_uiExtraData; }
    void SetExtraData(uint32_t extraData) { m_uiExtraData = extraData; }
    // The kind of object of object constants and object textures.
    uint32_t GetObjectType() const { return m_uiObjectType; }
    void SetObjectType(uint32_t objectType) { m_uiObjectType = objectType; }

    // A new resource with all nine fields copied; null when memory is out.
    KyMaterialResource* Clone() const;

private:
    KyFixedString m_kType;
    KyFixedString m_kSemantic;
    KyFixedString m_kLabel;
    KyFixedString m_kVariable;
    KyFixedString m_kDefaultValue;
    uint32_t m_uiCount = 1;
    uint32_t m_uiSource = kSourceNone;
    uint32_t m_uiExtraData = 0;
    uint32_t m_uiObjectType = 0;
};

// A program's uniform list, and the sockets of a node: counted, in order.
using KyMaterialResourceArray = KyTArray<KyPointer<KyMaterialResource>>;
