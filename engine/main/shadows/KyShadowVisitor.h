// KyShadowVisitor: walks the nodes a light affects and lists the objects
// that cast its shadows or receive them, leaving out the light's unaffected
// nodes and the generator's unaffected casters or receivers. Below a node it
// does not open (ShouldProcessNodeChildren false), the node itself is
// listed. KyDefaultShadowVisitor opens every node but level-of-detail nodes,
// so that each is one caster whatever level it shows.
//
// ExcludeFromShadows is a process-wide test that modules replace: the
// particle module's leaves particle systems out. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyPointerList.h"
#include "engine/main/object/KyRTTI.h"
#include "tov/Memory/Memory.h"

class KyAVObject;
class KyNode;
class KyShadowGenerator;

class KyShadowVisitor {
public:
    static const KyRTTI ms_RTTI;
    using ExcludeTest = bool (*)(const KyAVObject* object);

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    virtual ~KyShadowVisitor();
    TOV_DECLARE_ALLOCATION

    // The list is emptied first; nothing more without a light.
    virtual void GenerateCasterList(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& casters,
                                    bool includeCulled);
    virtual void GenerateReceiverList(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& receivers,
                                      bool includeCulled);
    virtual bool ShouldProcessNodeChildren(const KyAVObject* node) = 0;

    // Adds the render objects below (or the object itself where a node is
    // not opened); app-culled ones only when includeCulled.
    void GatherObjects(KyAVObject* object, KyPointerList<KyAVObject*>& list, bool includeCulled);
    // Takes the first occurrence of each such object out of the list.
    void RemoveObjects(KyAVObject* object, KyPointerList<KyAVObject*>& list);

    // False for every object until a module installs its test; null
    // restores that.
    static bool ExcludeFromShadows(const KyAVObject* object);
    static void SetExcludeFromShadowsTest(ExcludeTest test);
    // The installed test (null: none); modules set it through the setter.
    static ExcludeTest ms_pfnCasterFilter;

private:
    void GenerateList(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& list, bool includeCulled,
                      const KyPointerList<KyNode*>& generatorUnaffected);
};

class KyDefaultShadowVisitor : public KyShadowVisitor {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    // False for level-of-detail nodes, true otherwise (null included).
    bool ShouldProcessNodeChildren(const KyAVObject* node) override;
};
