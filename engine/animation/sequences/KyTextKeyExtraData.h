// The text keys of a clip ("start", "end", "morph:" keys...), the match
// objects that find them, and the string palette of older files' names.
// Main thread (and the loading thread while a file loads).
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/main/extradata/KyExtraData.h"
#include "tov/Strings/InternedString.h"

struct KyTextKey {
    float m_fTime = 0.0f;  // clip time, seconds
    KyFixedString m_kText;
};

class KyTextKeyExtraData : public KyExtraData {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTextKeyExtraData)
    KyTextKeyExtraData() = default;
    ~KyTextKeyExtraData() override;

    uint32_t GetNumKeys() const { return m_uiNumKeys; }
    const KyTextKey* GetKeys() const { return m_pkKeys; }
    // Copies the keys in the order given (nothing sorts them); keys whose
    // time is not finite are left out. False when memory is out (no keys).
    bool SetKeys(const KyTextKey* keys, uint32_t count);

    // The first key (in array order) whose text starts "morph:", counted.
    static bool IsMorphKey(const KyFixedString& text);
    uint32_t CountMorphKeys() const;
    // The first key with exactly this text, or null.
    const KyTextKey* FindKey(const KyFixedString& text) const;

    void LoadBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void FreeKeys();

    uint32_t m_uiNumKeys = 0;
    KyTextKey* m_pkKeys = nullptr;
};

// Matches a text key by text; subclasses accept other texts.
class KyTextKeyMatch : public KyObject {
    KY_DECLARE_RTTI
public:
    explicit KyTextKeyMatch(const KyFixedString& matchText) : m_kMatchText(matchText) {}
    ~KyTextKeyMatch() override = default;

    // True for exactly the match text (the same interned string), which is
    // then remembered as the last match.
    virtual bool IsKeyMatch(const KyFixedString& text);

    const KyFixedString& GetLastMatch() const { return m_kLastMatch; }
    const KyFixedString& GetMatchText() const { return m_kMatchText; }

protected:
    KyFixedString m_kLastMatch;
    KyFixedString m_kMatchText;
};

// A block of zero-terminated texts addressed by byte offset.
class KyStringPalette : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyStringPalette)
    KyStringPalette() = default;
    ~KyStringPalette() override;

    // Copies the bytes as both the allocated size and the length.
    bool SetBuffer(const char* bytes, uint32_t length);
    uint32_t GetAllocatedSize() const { return m_uiAllocatedSize; }
    uint32_t GetLength() const { return m_uiLength; }
    const char* GetBuffer() const { return m_pcBuffer; }
    // The text at the offset; the empty string for an offset at or past
    // the length, or a text that is not terminated inside it.
    KyFixedString GetString(uint32_t offset) const;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    char* m_pcBuffer = nullptr;
    uint32_t m_uiAllocatedSize = 0;
    uint32_t m_uiLength = 0;
};
