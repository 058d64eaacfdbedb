// The session's per-entity scene records: for an entity that carries the
// UInt32 property "RenderLayer" a record with that base layer and an
// override, the render group of the entity's presentation component
// (TQComponent: 10 and 11 are the split game's halves, drawn in the frame's
// Upper and Lower views; 0 for none); the render frame draws the entity's
// scene in the view of the override when it is non-zero, else of the base.
// An entity with neither the property nor a render group has no record. A
// record is kept once made, so a scene detached after its entity went
// leaves the view it was attached to. Main thread.
#pragma once

#include <cstdint>
#include <map>

#include "game/presentation/render/RenderFrame.h"
#include "runtime/tun/Ids.h"

namespace tun {
class EntityManager;
}

class TQSessionSceneRecords : public ITQSceneRecords {
public:
    struct Record {
        uint32_t baseLayer = 0;
        uint32_t overrideLayer = 0;
    };

    explicit TQSessionSceneRecords(tun::EntityManager* entities) : m_entities(entities) {}

    bool FindRenderLayer(tun::EntityID entity, uint32_t& layer) const override;
    // False without a record (none is made here).
    bool SetOverrideLayer(tun::EntityID entity, uint32_t layer);
    // The entity's render group as its override, its record made when it
    // has none (the base from its property, else 0); a group of 0 for an
    // entity without a record makes none.
    void SetRenderGroup(tun::EntityID entity, uint32_t group);
    const Record* Find(tun::EntityID entity) const;

private:
    tun::EntityManager* m_entities;  // not owned
    mutable std::map<tun::EntityID, Record> m_records;
};

// The session's render frame with the records it routes by.
struct TQSessionRenderFrame {
    explicit TQSessionRenderFrame(tun::EntityManager* entities) : records(entities) {}
    // The render service may hold the frame longer than the session.
    ~TQSessionRenderFrame() {
        if (!frame) return;
        frame->SetSceneRecords(nullptr);
        frame->SetWorldTextDraw(nullptr);
    }
    TQSessionSceneRecords records;
    KyPointer<TQRenderFrame> frame;
};
