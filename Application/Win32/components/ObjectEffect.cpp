// The object-effect property and component.
#include "Application/Win32/components/ObjectEffect.h"

#include <mutex>
#include <vector>

#include "Application/Win32/components/ComponentAccessors.h"
#include "Application/Win32/components/ComponentScenes.h"
#include "engine/main/stream/KyStream.h"
#include "runtime/tun/Entities/Entity.h"

KY_IMPLEMENT_RTTI(TQObjectEffectProperty, KyProperty)
KY_IMPLEMENT_CLONING(TQObjectEffectProperty)

void TQObjectEffectProperty::CopyMembers(TQObjectEffectProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->flagA = flagA;
    clone->flagB = flagB;
}

void TQObjectEffectProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    stream.Read(flagA);
    stream.Read(flagB);
}

void TQObjectEffectProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(flagA);
    stream.Write(flagB);
}

bool TQObjectEffectProperty::IsEqual(const KyObject* other) const {
    return KyProperty::IsEqual(other) && static_cast<const TQObjectEffectProperty*>(other)->flagA == flagA;
}

void TQRegisterObjectEffectPropertyLoader() {
    KyStream::RegisterLoader("TQObjectEffectProperty", &KyCreateObject<TQObjectEffectProperty>);
}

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
    if (step == tun::kLifecycleSetFinished) Apply();
    IBuiltinModelImpl::OnLifecycleEnd(step);
}

void TQObjectEffectComponent::Apply() {
    std::vector<KyAVObject*> objects;
    TQCollectSceneObjects(TQGetEntitySceneGraph(GetOwner()), false, objects);
    for (KyAVObject* object : objects) {
        auto* property = TQAttachedProperty<TQObjectEffectProperty>(*object, KyProperty::kObjectEffect);
        property->flagA = m_flagA;
        property->flagB = m_flagB;
    }
}
