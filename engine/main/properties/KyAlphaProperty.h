// KyAlphaProperty: how a subtree blends with what is drawn behind it and
// which pixels its alpha test keeps. One flags word: blending on (bit 0),
// source and destination factors (bits 1-4, 5-8), alpha test on (bit 9) and
// its function (bits 10-12), and the hint that the object is not to be depth
// sorted (bit 13); and the test's reference value.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyProperty.h"

class KyAlphaProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyAlphaProperty)
    enum AlphaFunction : uint32_t {
        kAlphaOne = 0, kAlphaZero = 1, kAlphaSrcColor = 2, kAlphaInvSrcColor = 3, kAlphaDestColor = 4,
        kAlphaInvDestColor = 5, kAlphaSrcAlpha = 6, kAlphaInvSrcAlpha = 7, kAlphaDestAlpha = 8,
        kAlphaInvDestAlpha = 9, kAlphaSrcAlphaSat = 10,
    };
    // Also the order of the z-buffer property's depth test functions.
    enum TestFunction : uint32_t {
        kTestAlways = 0, kTestLess = 1, kTestEqual = 2, kTestLessEqual = 3, kTestGreater = 4,
        kTestNotEqual = 5, kTestGreaterEqual = 6, kTestNever = 7,
    };
    static constexpr uint16_t kBlending = 0x0001;
    static constexpr uint16_t kNoSorter = 0x2000;
    static constexpr uint16_t kDefaultFlags = 0x00EC;

    KyAlphaProperty() = default;
    int32_t Type() const override { return kAlpha; }

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    bool GetAlphaBlending() const { return (m_uFlags & kBlending) != 0; }
    void SetAlphaBlending(bool on);
    AlphaFunction GetSrcBlendMode() const;
    void SetSrcBlendMode(AlphaFunction function);
    AlphaFunction GetDestBlendMode() const;
    void SetDestBlendMode(AlphaFunction function);
    bool GetAlphaTesting() const;
    void SetAlphaTesting(bool on);
    TestFunction GetTestMode() const;
    void SetTestMode(TestFunction function);
    bool GetNoSorter() const { return (m_uFlags & kNoSorter) != 0; }
    void SetNoSorter(bool on);
    uint8_t GetTestRef() const { return m_ucTestRef; }
    void SetTestRef(uint8_t reference) { m_ucTestRef = reference; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The debug names of the test functions, in the order above.
    static const char* const kTestFunctionNames[8];

private:
    uint16_t m_uFlags = kDefaultFlags;
    uint8_t m_ucTestRef = 0;
};
