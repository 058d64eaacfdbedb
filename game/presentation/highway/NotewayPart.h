// The instrument at the near end of a note highway: the guitar or bass
// chosen for the player, its second piece and one tuning peg a string with
// an arrow the tuner and the tutorials show beside a peg.
//
// Main thread only. The frame restarts it and steps Setup once a frame.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyAVObject.h"
#include "game/presentation/highway/NotewayLayout.h"

class ITQHighwayWorld;
class TQNotewayVisuals;

struct TQPegRecord {
    bool valid = false;
    tun::EntityID entity = tun::kInvalidEntityID;
    KyPointer<KyAVObject> pegLocator;
    KyPointer<KyAVObject> arrowLocator;
};

struct TQPegArrowRecord {
    tun::EntityID entity = tun::kInvalidEntityID;
};

class TQPegSet {
public:
    static constexpr uint32_t kArrowModel = 0x805D6C0B;
    enum Warning : uint32_t { kWarnShowArrow = 1u << 0, kWarnHideArrow = 1u << 1, kWarnLocator = 1u << 2 };

    uint16_t Setup(ITQHighwayWorld& world, tun::EntityID instrument, TQNotewayVisuals& visuals);
    bool ShowArrow(ITQHighwayWorld& world, int index);
    bool HideArrow(ITQHighwayWorld& world, int index);
    tun::EntityID GetArrowEntity(int index) const;
    const TQPegRecord* GetPeg(int index) const;
    void SetShown(ITQHighwayWorld& world, bool shown);
    void SetSceneGroup(ITQHighwayWorld& world, uint32_t group);
    void Destroy(ITQHighwayWorld& world);

    uint32_t state = 0;
    uint16_t count = 0;
    TQPegRecord pegs[kTQMaxStrings];
    TQPegArrowRecord arrows[kTQMaxStrings];
    uint32_t warnings = 0;

private:
    void InvalidateAll();
    // One peg a string; all invalid when one cannot be spawned.
    template <typename Spawn>
    bool SpawnPegs(ITQHighwayWorld& world, uint16_t strings, Spawn spawn);
    bool AnyLoading(ITQHighwayWorld& world) const;
};

class TQNotewayPart {
public:
    // 0 constructed, 1 restarted, 3 choose, 4 wait, 5 fades, 2 second piece,
    // 6 pegs, 7 finishing and done.
    uint8_t state = 0;
    tun::EntityID instrument = tun::kInvalidEntityID;
    TQPegSet pegSet;
    TQNotewayModelSlot secondPiece;

    void Restart();
    uint16_t Setup(TQNotewayVisuals& visuals);
    void SetVisible(ITQHighwayWorld& world, bool visible);
    void SetSceneGroup(ITQHighwayWorld& world, uint32_t group);
    void Destroy(ITQHighwayWorld& world);

private:
    void ChooseInstrument(TQNotewayVisuals& visuals);
    void DropQualityMaps(ITQHighwayWorld& world);
};
