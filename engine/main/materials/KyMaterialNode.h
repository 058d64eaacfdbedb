// Nodes of a material graph: the base node with its ordered input and
// output sockets, and the interface nodes through which values enter and
// leave a program (producers: the program inputs, the uniforms, the literal
// constants; consumers: the program outputs). Fragments, the nodes that
// carry code, are in KyMaterialFragmentNode.h. One thread builds a graph at
// a time; library nodes are cloned into a graph before it changes them.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialResource.h"
#include "engine/main/object/KyRTTI.h"

class KyMaterialNode : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;

    KyMaterialNode() = default;
    KyMaterialNode(const KyFixedString& type, const KyFixedString& name)
        : m_kType(type), m_kName(name) {}

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    // By pointer: whether the resource is one of this node's sockets.
    virtual bool ContainsResource(const KyMaterialResource* resource) const;
    virtual bool IsOutputResource(const KyMaterialResource* resource) const;
    virtual bool IsInputResource(const KyMaterialResource* resource) const;
    // A new node of the same class with CopyMembers from this one; null when
    // memory is out.
    virtual KyMaterialNode* Clone() const;
    // Type and name, and a clone of every input and output, in order.
    virtual void CopyMembers(const KyMaterialNode& source);

    // The stage or category the node belongs to.
    const KyFixedString& GetType() const { return m_kType; }
    void SetType(const KyFixedString& type) { m_kType = type; }
    // For fragments also the name of the HLSL function.
    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }

    // A new input with these fields, appended (no check for duplicates);
    // null when memory is out.
    KyMaterialResource* AddInputResource(const KyFixedString& type, const KyFixedString& semantic,
                                         const KyFixedString& label, const KyFixedString& variable,
                                         uint32_t count = 1, uint32_t source = 0,
                                         uint32_t objectType = 0, uint32_t extraData = 0);
    // The output of that variable when there is one (the other values are
    // then ignored); otherwise a new output, appended.
    KyMaterialResource* AddOutputResource(const KyFixedString& type, const KyFixedString& semantic,
                                          const KyFixedString& label, const KyFixedString& variable,
                                          uint32_t count = 1, uint32_t source = 0,
                                          uint32_t objectType = 0, uint32_t extraData = 0);
    // Append an existing resource, shared.
    bool InsertInputResource(KyMaterialResource* resource);
    bool InsertOutputResource(KyMaterialResource* resource);

    uint32_t GetInputResourceCount() const { return m_kInputs.GetSize(); }
    KyMaterialResource* GetInputResource(uint32_t index) const { return m_kInputs.GetAt(index); }
    uint32_t GetOutputResourceCount() const { return m_kOutputs.GetSize(); }
    KyMaterialResource* GetOutputResource(uint32_t index) const { return m_kOutputs.GetAt(index); }
    // The first socket of that variable, in order, or null.
    KyMaterialResource* GetInputResourceByVariableName(const KyFixedString& variable) const;
    KyMaterialResource* GetOutputResourceByVariableName(const KyFixedString& variable) const;

protected:
    // A node of the same class, empty; CopyMembers fills it.
    virtual KyMaterialNode* CreateEmpty() const;

private:
    KyFixedString m_kType;
    KyFixedString m_kName;
    KyMaterialResourceArray m_kInputs{0, 1};
    KyMaterialResourceArray m_kOutputs{0, 1};
};

// A node that provides values to the graph through its outputs: the
// program inputs ("VertexIn", stage type "Vertex"), the uniforms
// ("Uniforms", "Uniform") and the literal constants ("Statics", "Static").
class KyMaterialResourceProducerNode : public KyMaterialNode {
public:
    static const KyRTTI ms_RTTI;

    KyMaterialResourceProducerNode(const KyFixedString& name, const KyFixedString& stageType)
        : KyMaterialNode(stageType, name), m_kStageType(stageType) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    void CopyMembers(const KyMaterialNode& source) override;

    const KyFixedString& GetStageType() const { return m_kStageType; }
    // An output of that type with the text as its default value and source
    // 3: how a fixed value enters the graph through the "Statics" node.
    KyMaterialResource* AddOutputConstant(const KyFixedString& type, const KyFixedString& literal);

protected:
    KyMaterialNode* CreateEmpty() const override;

private:
    KyFixedString m_kStageType;
};

// A node that gathers values through its inputs: the program outputs
// ("VertexOut", stage type "Vertex").
class KyMaterialResourceConsumerNode : public KyMaterialNode {
public:
    static const KyRTTI ms_RTTI;

    KyMaterialResourceConsumerNode(const KyFixedString& name, const KyFixedString& stageType)
        : KyMaterialNode(stageType, name), m_kStageType(stageType) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    void CopyMembers(const KyMaterialNode& source) override;

    const KyFixedString& GetStageType() const { return m_kStageType; }

protected:
    KyMaterialNode* CreateEmpty() const override;

private:
    KyFixedString m_kStageType;
};
