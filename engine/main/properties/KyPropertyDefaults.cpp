// The default property instances.
#include "engine/main/properties/KyPropertyDefaults.h"

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"

namespace {

// Creates one instance of each property class that has a default and files it in KyProperty's
// table under the code its own Type() returns, so the two cannot disagree. A failed allocation is
// reported as false and leaves that entry as it was. Releasing empties the same entries and then
// the map names.
template <typename T>
bool MakeDefault() {
    KyProperty* property = new (std::nothrow) T();
    if (property == nullptr) return false;
    KyProperty::SetDefault(property->Type(), property);
    return true;
}

}  // namespace

bool KyCreateDefaultProperties() {
    KyTexturingProperty::CreateMapNames();
    bool made = MakeDefault<KyAlphaProperty>();
    // The call stands left of && so that it runs even after an earlier failure; with made on the
    // left, one failure would skip the rest.
    made = MakeDefault<KyDitherProperty>() && made;
    made = MakeDefault<KyFogProperty>() && made;
    made = MakeDefault<KyMaterialProperty>() && made;
    made = MakeDefault<KyRendererSpecificProperty>() && made;
    made = MakeDefault<KyShadeProperty>() && made;
    made = MakeDefault<KySpecularProperty>() && made;
    made = MakeDefault<KyStencilProperty>() && made;
    made = MakeDefault<KyTexturingProperty>() && made;
    made = MakeDefault<KyVertexColorProperty>() && made;
    made = MakeDefault<KyWireframeProperty>() && made;
    made = MakeDefault<KyZBufferProperty>() && made;
    return made;
}

void KyReleaseDefaultProperties() {
    // The bound is inclusive, since kZBuffer is the last code with a default.
    for (int32_t type = 0; type <= KyProperty::kZBuffer; ++type) KyProperty::SetDefault(type, nullptr);
    KyTexturingProperty::ReleaseMapNames();
}
