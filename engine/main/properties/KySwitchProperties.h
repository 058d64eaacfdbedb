// The one-switch properties: dithering, smooth shading, specular lighting
// and wireframe drawing. Each keeps a flags word whose bit 0 is the switch;
// the other bits are stored and copied but mean nothing.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyProperty.h"

// The shared body; each class below adds its type record and cloning.
template <int32_t TypeCode, bool DefaultOn>
class KySwitchProperty : public KyProperty {
public:
    int32_t Type() const override { return TypeCode; }
    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    bool GetSwitch() const { return (m_uFlags & 1) != 0; }
    void SetSwitch(bool on) { m_uFlags = static_cast<uint16_t>(on ? (m_uFlags | 1) : (m_uFlags & ~1)); }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    // The switch's debug label ("m_bDither" ...).
    virtual const char* GetSwitchLabel() const = 0;
    void CopyMembers(KySwitchProperty* clone, KyCloneContext& context) {
        KyProperty::CopyMembers(clone, context);
        clone->m_uFlags = m_uFlags;
    }

private:
    uint16_t m_uFlags = DefaultOn ? 1 : 0;
};

class KyDitherProperty : public KySwitchProperty<KyProperty::kDither, false> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyDitherProperty)
    bool GetDithering() const { return GetSwitch(); }

protected:
    const char* GetSwitchLabel() const override { return "m_bDither"; }
};

class KyShadeProperty : public KySwitchProperty<KyProperty::kShade, true> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyShadeProperty)
    bool GetSmooth() const { return GetSwitch(); }

protected:
    const char* GetSwitchLabel() const override { return "m_bSmooth"; }
};

class KySpecularProperty : public KySwitchProperty<KyProperty::kSpecular, false> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySpecularProperty)
    bool GetSpecular() const { return GetSwitch(); }
    void SetSpecular(bool on) { SetSwitch(on); }

protected:
    const char* GetSwitchLabel() const override { return "m_bSpec"; }
};

class KyWireframeProperty : public KySwitchProperty<KyProperty::kWireframe, false> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyWireframeProperty)
    bool GetWireframe() const { return GetSwitch(); }
    void SetWireframe(bool on) { SetSwitch(on); }

protected:
    const char* GetSwitchLabel() const override { return "m_bWireframe"; }
};
