// KyObjectNET: the named scene object. A name, extra data kept sorted by the
// identity of their interned names (so lookups are binary searches over
// handles), and a chain of time controllers owned from its head.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyExtraData;
class KyTimeController;

class KyObjectNET : public KyObject {
    KY_DECLARE_RTTI
public:
    // Out of line: the controller pointer's class is complete only there.
    KyObjectNET();
    ~KyObjectNET() override;

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }

    // ---- Extra data. Unnamed items are named on the way in ("KyStringED000"
    // for the first unnamed string item); a name already present, or null,
    // is refused.
    bool AddExtraData(KyExtraData* extra);
    bool InsertExtraData(KyExtraData* extra);
    // Not counted; null for an empty or absent name.
    KyExtraData* GetExtraData(const KyFixedString& name) const;
    bool RemoveExtraData(const KyFixedString& name);
    // Answers the new count; 0 (and no change) for an index past the count.
    uint16_t RemoveExtraDataAt(uint16_t index);
    void RemoveAllExtraData();
    // Refuses 0; never called with less than the count.
    bool SetExtraDataSize(uint16_t capacity);
    uint16_t GetExtraDataSize() const { return m_extraDataCount; }
    KyExtraData* GetExtraDataAt(uint16_t index) const {
        return index < m_extraDataCount ? m_extraData[index] : nullptr;
    }

    // ---- Controllers.
    KyTimeController* GetControllers() const { return m_spControllers; }
    void SetControllers(KyTimeController* controller);
    void PrependController(KyTimeController* controller);
    void RemoveController(KyTimeController* controller);
    void RemoveAllControllers();
    // The first controller of the chain of that class or a subclass.
    KyTimeController* GetController(const KyRTTI* rtti) const;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;
    void FinishLinks(KyStream& stream) override;

    // While 1, equality also asks for equal names. Main thread.
    static int32_t ms_defaultCopyType;

protected:
    void CopyMembers(KyObjectNET* clone, KyCloneContext& context);
    // Called whenever the controller chain changes.
    virtual void OnControllersChanged() {}

private:
    KyFixedString m_kName;
    KyPointer<KyTimeController> m_spControllers;
    // Each item holds one reference.
    KyExtraData** m_extraData = nullptr;
    uint16_t m_extraDataCount = 0;
    uint16_t m_extraDataCapacity = 0;
};
