// The object-effect component.
#include "Application/Win32/components/ObjectEffect.h"

#include <mutex>
#include <vector>

#include "Application/Win32/components/ComponentAccessors.h"
#include "Application/Win32/components/ComponentScenes.h"
#include "runtime/tun/Entities/Entity.h"

// Property accessors fill the two flags, and the lifecycle step that marks the set finished copies
// them onto the scene's objects; a flag changed after that reaches no object until Apply runs
// again.
TOV_IMPLEMENT_CLASS(TQObjectEffectComponent, tun::IBuiltinModelImpl)

tun::IBuiltinModel* TQObjectEffectComponent::Create() {
    return new TQObjectEffectComponent();
}

const tun::PropertyAccessorMap& TQObjectEffectComponent::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    static std::mutex lock;
    // Built on whichever thread first makes such an entity (the asset
    // loader's among them), and again after the framework emptied it.
    std::lock_guard<std::mutex> hold(lock);
    if (table.empty()) {
        using C = TQObjectEffectComponent;
        TQAddAccessor(table, kFlagAProperty, new TQFieldAccessor<C, uint8_t>(&C::m_flagA));
        TQAddAccessor(table, kFlagBProperty, new TQFieldAccessor<C, uint8_t>(&C::m_flagB));
        TQRegisterAccessorTable(table);
    }
    return table;
}

void TQObjectEffectComponent::OnLifecycleEnd(int32_t step) {
    // Apply runs before the base class handles the same step, so the objects already carry their
    // flags by then.
    if (step == tun::kLifecycleSetFinished) Apply();
    IBuiltinModelImpl::OnLifecycleEnd(step);
}

void TQObjectEffectComponent::Apply() {
    std::vector<KyAVObject*> objects;
    // The objects are gathered into a list first, so attaching properties below cannot disturb the
    // walk over the scene graph.
    TQCollectSceneObjects(TQGetEntitySceneGraph(GetOwner()), false, objects);
    for (KyAVObject* object : objects) {
        auto* property = TQAttachedProperty<TQObjectEffectProperty>(*object, KyProperty::kObjectEffect);
        // An object that already has the property gets its flags overwritten.
        property->flagA = m_flagA;
        property->flagB = m_flagB;
    }
}
