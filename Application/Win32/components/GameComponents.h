// The game's components and their built-in models: TQBeat (note objects of
// the highway), TQComponent (the presentation component: show-mask, groups
// and sort values) and TQAlphaSortingComponent (a sort value and a sort
// table). Each class keeps one property table of accessors; their fields
// are the entity's properties.
#pragma once

#include <cstdint>
#include <vector>

#include "Application/Win32/components/BehaviorTables.h"
#include "Application/Win32/components/ComponentAccessors.h"
#include "Application/Win32/session/entities/EntityServices.h"
#include "game/presentation/highway/BeatItem.h"
#include "runtime/tun/Entities/BuiltinModel.h"
#include "tov/Math/Point3.h"

class KyAVObject;
namespace tun {
class FlatModelManager;
class ISceneGraphQueries;
}  // namespace tun

// Built-in model ids of the components.
constexpr tun::FlatModelID kTQBeatModelID = 0x9B258C10;
constexpr tun::FlatModelID kTQComponentModelID = 0xA711EE7A;
constexpr tun::FlatModelID kTQAlphaSortingModelID = 0x4FEDBF8F;

// Registers the components' factories under their built-in models, and
// the loaders of their scene-object properties.
void TQRegisterGameComponents(tun::FlatModelManager& models);

class TQBeat : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQBeat, 0x07011000)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::PropertyID kTextProperty = 0x182DCAA5;      // utf8string
    static constexpr tun::PropertyID kPointProperty = 0x7BCE47B8;     // Point3
    static constexpr tun::PropertyID kPoolableProperty = 0xEE542887;  // Bool, true
    static constexpr tun::PropertyID kFlagProperty = 0xB7C84AFF;      // Bool
    static constexpr tun::BehaviorID kRefreshBehavior = 0xC4612228;

    static tun::IBuiltinModel* Create();
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    static const TQBehaviorTable& GetBehaviorTable();
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;

    // The release behaviour gives the item's pieces back to their pools.
    void RefreshNoteObject() {
        ++m_refreshes;
        m_item.ReleaseVisuals();
    }
    // Detached from its entity: the item's pieces go back as well.
    void DetachOwner() override {
        m_item.ReleaseVisuals();
        tun::IBuiltinModelImpl::DetachOwner();
    }
    // The highway item this entity carries.
    TQBeatItem& Item() { return m_item; }

    tov::utf8string m_text;
    tov::Point3 m_point{0.0f, 0.0f, 0.0f};
    bool m_poolable = true;
    bool m_flag = false;

private:
    uint32_t m_refreshes = 0;
    TQBeatItem m_item;
};

class TQComponent : public tun::IBuiltinModelImpl, public ITQComponentState {
    TOV_DECLARE_CLASS(TQComponent, 0x07011001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::PropertyID kShowMaskProperty = 0x837B1BC3;        // SInt32, -1
    static constexpr tun::PropertyID kVisibilityFixedProperty = 0xF978423D;  // Bool
    static constexpr tun::PropertyID kFlagAProperty = 0x33613ED8;           // Bool
    static constexpr tun::PropertyID kSortGroupProperty = 0xC416E35D;       // UInt32
    static constexpr tun::PropertyID kValueProperty = 0x9AE13E50;           // UInt32
    static constexpr tun::PropertyID kFlagBProperty = 0xE30206B4;           // Bool
    static constexpr tun::PropertyID kScaleProperty = 0x2931E182;           // Point3, (1,1,1)
    static constexpr tun::PropertyID kOffsetProperty = 0x51E2B771;          // Point3
    static constexpr tun::PropertyID kFlagCProperty = 0x109C4E86;           // Bool
    static constexpr tun::PropertyID kSortTableProperty = 0x79483A4E;       // AssocUInt16
    // The entity's own visibility, and the model of entities with an
    // animation actor.
    static constexpr tun::PropertyID kEntityVisibleProperty = 0xA0B6B179;
    static constexpr tun::FlatModelID kNotedModel = 0x48CCC02D;

    static tun::IBuiltinModel* Create();
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    bool Init(tun::Entity* owner, const tun::PropertyDescriptorList& descriptors) override;
    // Attached: the component joins the music service's component registry,
    // which applies the session's show-flags word and freeze to it.
    void OnAdded() override;
    // Step 3: the shown flag from the entity's visibility.
    void OnLifecycleEnd(int32_t step) override;
    // Detached: the component leaves the registry before its owner goes.
    void DetachOwner() override;
    // The shown flag from the entity's visibility (nothing without one).
    void ReadVisible();
    // The owner's id; 0 once detached (or before it is attached).
    tun::EntityID GetEntityID() const;

    // ---- Named numbers (the sort table): 0, or 9 for an absent name.
    // An existing name keeps its value.
    void SetNamedNumber(const tov::utf8string& name, uint16_t value);
    int32_t GetNamedNumber(const tov::utf8string& name, uint16_t& value) const;
    int32_t RemoveNamedNumber(const tov::utf8string& name);
    void ClearNamedNumbers() { m_sortTable.clear(); }
    // The first name for an empty one, else the name after it; empty at the
    // end and for a name the table does not hold.
    void NextNamedNumberName(const tov::utf8string& name, tov::utf8string& next) const;
    // The value of the first listed name the table holds; false when none.
    bool FindNamedNumberInList(const std::vector<tov::utf8string>& names, uint16_t& value) const;

    // ---- ITQComponentState.
    tun::Entity* GetOwner() const override { return IBuiltinModelImpl::GetOwner(); }
    bool IsShown() const override { return m_shown; }
    void SetShown(bool shown) override;
    // Visible when (word AND show-mask) is nonzero and the component is
    // shown, unless the visibility is left alone; written only on a change.
    void ApplyShowFlags(int32_t word) override;
    uint32_t GetRenderGroup() const override { return m_renderGroup; }
    void SetRenderGroup(uint32_t group) override { m_renderGroup = group; }
    uint32_t GetSortGroup() const override { return m_sortGroup; }
    // Only an entity of the actor model has an animation to freeze (its
    // Boolean 0xE30206B4 is the instancing switch, not this).
    bool IsAnimated() const override { return m_ofNotedModel; }
    bool IsFreezeExempt() const override { return m_flagC; }

    bool IsOfNotedModel() const { return m_ofNotedModel; }
    int32_t GetShowFlags() const { return m_showFlags; }
    const TQSortTable& GetSortTable() const { return m_sortTable; }

    int32_t m_showMask = -1;
    bool m_visibilityFixed = false;
    bool m_flagA = false;
    uint32_t m_sortGroup = 0;
    uint32_t m_value = 0;
    bool m_flagB = false;
    tov::Point3 m_scale{1.0f, 1.0f, 1.0f};
    tov::Point3 m_offset{0.0f, 0.0f, 0.0f};
    bool m_flagC = false;
    TQSortTable m_sortTable;

private:
    uint32_t m_renderGroup = 0;
    bool m_shown = false;
    int32_t m_showFlags = -1;
    bool m_ofNotedModel = false;
};

// Gives every geometry object of its entity's scene graph a sort value,
// carried by a TQAlphaSortingProperty: the value of the nearest object name
// (the object's own, then its parents') that the table holds, else the
// default. It sorts once the entity's assets are loaded and its set is
// finished; an entity whose scene graph is not there yet waits in the
// pending list, which the music service retries every update. Main thread.
class TQAlphaSortingComponent : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQAlphaSortingComponent, 0x07011002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::PropertyID kSortValueProperty = 0xE8DF62AC;  // UInt16
    static constexpr tun::PropertyID kSortTableProperty = 0xA8DEB750;  // AssocUInt16
    // Entities of these models are the ones with an animation actor.
    static constexpr tun::FlatModelID kActorModelA = 0x48CCC02D;
    static constexpr tun::FlatModelID kActorModelB = 0xBD4F8E8E;

    static tun::IBuiltinModel* Create();
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    // True for an owner of an actor model; otherwise the base's answer, so
    // an entity of any model may carry the component.
    bool Init(tun::Entity* owner, const tun::PropertyDescriptorList& descriptors) override;
    // Steps 2 (assets loaded) and 3 (set finished); the sorting runs once
    // both have ended.
    void OnLifecycleEnd(int32_t step) override;

    // Sorts the scene graph of the owner. Without one, a first try
    // (`retry` false) puts the component in the pending list; a retry that
    // sorts, or finds no owner, takes it out.
    void Apply(bool retry);
    // The value of the nearest object, from `object` up through its
    // parents, whose name the table holds; false when none.
    bool FindSortValue(const KyAVObject* object, uint16_t& value) const;

    // Every pending component's retry; the music service's update.
    static void RetryPending();
    // The session's end lets every pending component go.
    static void ClearPending();
    static size_t GetPendingCount();

    uint16_t m_sortValue = 0;
    TQSortTable m_sortTable;

private:
    bool m_assetsLoaded = false;
    bool m_setFinished = false;
};

// The owner's model is the model or mixes it in.
bool TQIsEntityOfModel(const tun::Entity* entity, tun::FlatModelID model);
