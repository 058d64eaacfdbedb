// KyPalette: the colour table of palettized pixel data: 16 or 256 entries
// of red, green, blue and alpha bytes. Every palette is on one process-wide
// list (its own lock), so that a renderer can reach all of them.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"

// What a renderer keeps for a palette; the palette owns it.
class KyPaletteRendererData {
public:
    virtual ~KyPaletteRendererData() = default;
    TOV_DECLARE_ALLOCATION
};

class KyPalette : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPalette)
public:
    struct Entry {
        uint8_t red = 0, green = 0, blue = 0, alpha = 0;
        bool operator==(const Entry&) const = default;
    };

    KyPalette();
    // The array and copy forms ask the current renderer for its data.
    KyPalette(bool hasAlpha, uint32_t count, const Entry* entries);
    explicit KyPalette(const KyPalette& other);
    ~KyPalette() override;
    // Drops the renderer data; copies alpha use and entries; revision 1.
    KyPalette& operator=(const KyPalette& other);

    void SetHasAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }
    uint32_t GetEntryCount() const { return m_count; }
    const Entry* GetEntries() const { return m_entries; }
    Entry* GetEntries() { return m_entries; }
    uint32_t GetRevisionID() const { return m_revision; }
    void MarkAsChanged() { ++m_revision; }
    KyPaletteRendererData* GetRendererData() const { return m_rendererData; }
    // Takes ownership; the old data is deleted.
    void SetRendererData(KyPaletteRendererData* data);

    // The first palette of the global list, and the next after this one.
    static KyPalette* GetFirstPalette();
    KyPalette* GetNextPalette() const { return m_next; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // False (and no entries) when memory is out.
    bool Resize(uint32_t count);
    void CreateRendererData();
    void AddToList();
    void RemoveFromList();

    bool m_hasAlpha = false;
    uint32_t m_count = 0;
    uint32_t m_revision = 1;
    Entry* m_entries = nullptr;
    KyPaletteRendererData* m_rendererData = nullptr;
    // The global list; changed under its lock.
    KyPalette* m_previous = nullptr;
    KyPalette* m_next = nullptr;
};
