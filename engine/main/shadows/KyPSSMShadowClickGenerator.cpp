// The parallel-split click generator: its per-generator split settings,
// the split distances and atlas rectangles, texel snapping of slice
// cameras and the shader constants the receivers read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/main/effects/KyLight.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shadows/KyNoiseMap.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"

// ==== Settings ==============================================================

KyPSSMSplitSettings::KyPSSMSplitSettings() : m_spTransitionCamera(new KyCamera()) {
    // SetSliceCount sizes the arrays and SetTransitionsEnabled allocates the transition matrix, so
    // both must run before anything indexes them. The flag assignment comes last and replaces the
    // whole byte, including the bits those two calls have just set.
    SetSliceCount(4);
    SetTransitionsEnabled(false);
    m_ucFlags = kDefaultFlags;
}

// A copy takes over the tuning values but not the results: the distances, rectangles and matrices
// start as zeros in arrays of its own, and it gets its own transition camera. The flags are copied
// before SetSliceCount runs, so SLICES_CHANGED ends up raised whatever the source held, and the
// first split generation fills the arrays.
KyPSSMSplitSettings::KyPSSMSplitSettings(const KyPSSMSplitSettings& other)
    : KySharedObject(), m_spTransitionCamera(new KyCamera()) {
    m_ucFlags = other.m_ucFlags;
    m_fSplitBlend = other.m_fSplitBlend;
    m_fTransitionSize = other.m_fTransitionSize;
    m_fNoiseScale = other.m_fNoiseScale;
    m_fCameraDistanceFactor = other.m_fCameraDistanceFactor;
    SetSliceCount(other.m_ucSliceCount);
    SetTransitionsEnabled(other.GetTransitionsEnabled());
}

KyPSSMSplitSettings::~KyPSSMSplitSettings() = default;

// Clamps the count to 1..kMaxSliceCount and reallocates each per-slice array to match, which wipes
// earlier results and may leave pointers into the old arrays dangling. There is one more split
// distance than slices because they are boundaries: slice i runs from entry i to entry i + 1.
// SLICES_CHANGED makes the next generation fill the zeros in.
void KyPSSMSplitSettings::SetSliceCount(uint32_t count) {
    count = std::clamp<uint32_t>(count, 1u, kMaxSliceCount);
    m_kSplitDistances.assign(count + 1, 0.0f);
    m_kAtlasViewports.assign(count, KyRect{});
    m_kSplitMatrices.assign(count * 16, 0.0f);
    m_kAtlasTransforms.assign(count * 4, 0.0f);
    // Rounds the count up to whole groups of four floats, the size of a shader register: 4 slices
    // give (3 / 4 + 1) * 4 = 4 entries and 5 slices give 8.
    m_kPaddedSplitDistances.assign(((count - 1) / 4 + 1) * 4, 0.0f);
    m_ucSliceCount = static_cast<uint8_t>(count);
    SetBit(SLICES_CHANGED, true);
}

// The matrix is allocated even when transitions are being switched off, so it has its 16 floats
// for the shader hook from construction on. Later calls keep its contents.
void KyPSSMSplitSettings::SetTransitionsEnabled(bool enabled) {
    SetBit(SLICE_TRANSITIONS, enabled);
    if (m_kTransitionMatrix.empty()) m_kTransitionMatrix.assign(16, 0.0f);
}

// The far plane is the last split distance and shapes the ones between, so switching its source
// means computing the split again.
void KyPSSMSplitSettings::SetCustomFar(bool enabled) {
    SetBit(CUSTOM_FAR, enabled);
    SetBit(SLICES_CHANGED, true);
}

// Weight between the two split schemes in ComputeSplitDistances: 0 gives even spacing, 1
// logarithmic spacing. The finite test is needed because std::clamp would let a NaN through; a
// refused value leaves the old one in place.
void KyPSSMSplitSettings::SetSplitBlend(float blend) {
    if (std::isfinite(blend)) m_fSplitBlend = std::clamp(blend, 0.0f, 1.0f);
}

namespace {
// Refuses zero, negatives, infinities and NaN. The setters that use it ignore such a value and
// keep the previous one.
bool PSSMUsablePositive(float value) {
    return std::isfinite(value) && value > 0.0f;
}
}  // namespace

void KyPSSMSplitSettings::SetTransitionSize(float size) {
    if (PSSMUsablePositive(size)) m_fTransitionSize = size;
}

void KyPSSMSplitSettings::SetNoiseScale(float scale) {
    if (PSSMUsablePositive(scale)) m_fNoiseScale = scale;
}

void KyPSSMSplitSettings::SetCameraDistanceFactor(float factor) {
    if (PSSMUsablePositive(factor)) m_fCameraDistanceFactor = factor;
}

// The list is made on first use, so settings that are never used to gather casters carry no list.
KyPointerList<KyAVObject*>& KyPSSMSplitSettings::GetCasterList() {
    if (!m_pkCasterList) m_pkCasterList = std::make_unique<KyPointerList<KyAVObject*>>();
    return *m_pkCasterList;
}

// Turns the current split, rectangles and slice cameras into the float arrays that
// SplitShaderValue copies out. It has to run after the cameras have their final position, since it
// reads their matrices as they stand.
void KyPSSMSplitSettings::UpdateShaderData(const KyCamera* const* sliceCameras, uint32_t cameraCount) {
    const uint32_t count = m_ucSliceCount;
    const bool atlas = GetFlag(ATLAS_VIEWPORTS);
    for (uint32_t i = 0; i < count; ++i) {
        const KyRect& port = m_kAtlasViewports[i];
        const float width = std::fabs(port.m_right - port.m_left);
        const float height = std::fabs(port.m_top - port.m_bottom);
        float* transform = &m_kAtlasTransforms[i * 4];
        // Scale and offset that go with the slice's rectangle. For the upper right quarter (left
        // 0.5, right 1, top 1, bottom 0.5) this gives 2, 2, -0.5, 0. An empty rectangle takes the
        // neutral values instead, which also avoids dividing by zero.
        if (atlas && width > 0.0f && height > 0.0f) {
            transform[0] = 1.0f / width;
            transform[1] = 1.0f / height;
            transform[2] = -port.m_left;
            transform[3] = port.m_top - 1.0f;
        } else {
            transform[0] = 1.0f;
            transform[1] = 1.0f;
            transform[2] = 0.0f;
            transform[3] = 0.0f;
        }
        const KyCamera* camera = i < cameraCount && sliceCameras != nullptr ? sliceCameras[i] : nullptr;
        // A slice without a camera keeps the matrix it had before; its atlas transform above is
        // still refreshed.
        if (camera == nullptr) continue;
        const float (&m)[4][4] = camera->GetWorldToCameraMatrix();
        float* matrix = &m_kSplitMatrices[i * 16];
        // Scaling the first two rows by the rectangle's size shrinks clip space, and the offsets
        // added to column 3 below move it to the rectangle's centre. With left 0.5 and right 1, x
        // in -1..1 becomes 0.5 * x + 0.5, which is 0..1, the right half of the map. Adding the
        // offset without regard to w is right because the slice cameras are orthographic.
        for (uint32_t c = 0; c < 4; ++c) {
            matrix[c] = width * m[0][c];
            matrix[4 + c] = height * m[1][c];
            matrix[8 + c] = m[2][c];
            matrix[12 + c] = m[3][c];
        }
        // The slice's clip space lands in its own rectangle of the map.
        matrix[3] += port.m_left + port.m_right - 1.0f;
        matrix[7] += port.m_top + port.m_bottom - 1.0f;
    }
    // Entry i is the far end of slice i; the near plane in split distance 0 is left out. The
    // padding repeats the last distance: with 5 slices, entries 0 to 4 take distances 1 to 5 and
    // entries 5 to 7 repeat distance 5.
    for (size_t i = 0; i < m_kPaddedSplitDistances.size(); ++i)
        m_kPaddedSplitDistances[i] = m_kSplitDistances[std::min<size_t>(i + 1, count)];
    if (GetFlag(SLICE_TRANSITIONS) && m_spTransitionCamera) {
        const float (&m)[4][4] = m_spTransitionCamera->GetWorldToCameraMatrix();
        // Just the first two columns are written. The translation column is skipped, so the noise
        // pattern depends on the transition camera's rotation and the noise scale, not on where
        // that camera stands.
        for (uint32_t row = 0; row < 4; ++row) {
            m_kTransitionMatrix[row * 4] = m_fNoiseScale * m[row][0];
            m_kTransitionMatrix[row * 4 + 1] = m_fNoiseScale * m[row][1];
        }
    }
}

// ==== Click generator =======================================================

KyShadowGenerator* KyPSSMShadowClickGenerator::ms_pkPSSMGenerator = nullptr;

KyPSSMShadowClickGenerator::KyPSSMShadowClickGenerator(const KyPSSMSplitSettings* defaults)
    : KyDefaultShadowClickGenerator(KyFixedString(kName)),
      m_kDefaults(defaults != nullptr ? KyPSSMSplitSettings(*defaults) : KyPSSMSplitSettings()) {
    // The copy leaves the padding behind; the defaults keep theirs.
    if (defaults != nullptr) m_kDefaults.SetAtlasPadding(defaults->GetAtlasPadding());
}

KyPSSMShadowClickGenerator::~KyPSSMShadowClickGenerator() = default;

// A single static pointer names the split generator, so at most one generator passes at a time.
// The null test comes first because a null generator would otherwise equal an unset pointer.
bool KyPSSMShadowClickGenerator::IsPSSMGenerator(const KyShadowGenerator* generator,
                                                 const KyDynamicEffect* light) {
    return generator != nullptr && generator == ms_pkPSSMGenerator && light != nullptr &&
           light->GetEffectType() == 6;
}

// Finds the settings by the generator's address, and with `create` makes them from the defaults on
// first request. The map holds the reference, so the returned pointer stays good until the entry
// is replaced or erased.
KyPSSMSplitSettings* KyPSSMShadowClickGenerator::GetSettings(KyShadowGenerator* generator, bool create) {
    if (generator == nullptr) return nullptr;
    const auto key = reinterpret_cast<uintptr_t>(generator);
    auto found = m_kSettings.find(key);
    if (found != m_kSettings.end()) return found->second;
    if (!create) return nullptr;
    KyPointer<KyPSSMSplitSettings> made = new KyPSSMSplitSettings(m_kDefaults);
    m_kSettings[key] = made;
    return made;
}

// Null drops the entry, after which the next GetSettings call with `create` starts again from the
// defaults.
void KyPSSMShadowClickGenerator::SetSettings(KyShadowGenerator* generator, KyPSSMSplitSettings* settings) {
    if (generator == nullptr) return;
    const auto key = reinterpret_cast<uintptr_t>(generator);
    if (settings == nullptr)
        m_kSettings.erase(key);
    else
        m_kSettings[key] = settings;
}

// Both the map key and the static pointer are bare addresses. Were they kept, a new generator
// allocated at the same address would inherit the dead one's settings and its place as the split
// generator.
void KyPSSMShadowClickGenerator::OnShadowGeneratorDeleted(KyShadowGenerator* generator) {
    KyDefaultShadowClickGenerator::OnShadowGeneratorDeleted(generator);
    m_kSettings.erase(reinterpret_cast<uintptr_t>(generator));
    if (generator == ms_pkPSSMGenerator) ms_pkPSSMGenerator = nullptr;
}

bool KyPSSMShadowClickGenerator::PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) {
    // The base class goes first, so the hooks read back below include whatever it set up. Only the
    // shader value hook is then replaced; the others are stored back unchanged.
    KyDefaultShadowClickGenerator::PrepareDirectionalShadowGenerator(generator);
    if (generator == nullptr) return true;
    KyShadowGenerator::Hooks hooks = generator->GetHooks();
    hooks.shaderValue = &SplitShaderValue;
    generator->SetHooks(hooks);
    return true;
}

// Blends evenly spaced and logarithmic boundaries. With near 1, far 100, two slices and a blend of
// 0.5, the middle boundary has t = 0.5, uniform 50.5 and logarithmic 10, which gives 30.25. The
// near plane must be above zero for the logarithmic term, which divides by it.
void KyPSSMShadowClickGenerator::ComputeSplitDistances(KyShadowGenerator* generator, float nearPlane,
                                                       float farPlane) {
    KyPSSMSplitSettings* settings = GetSettings(generator, true);
    if (settings == nullptr) return;
    std::vector<float>& split = settings->GetSplitDistances();
    const uint32_t count = settings->GetSliceCount();
    const float blend = settings->GetSplitBlend();
    const float step = 1.0f / static_cast<float>(count);
    for (uint32_t i = 1; i < count; ++i) {
        const float t = static_cast<float>(i) * step;
        const float uniform = nearPlane + t * (farPlane - nearPlane);
        const float logarithmic = nearPlane * std::pow(farPlane / nearPlane, t);
        split[i] = uniform + (logarithmic - uniform) * blend;
    }
    // The ends are assigned rather than computed, so rounding cannot move them off the near and
    // far planes.
    split[0] = nearPlane;
    split[count] = farPlane;
}

// Divides the map into rows of rectangles, in 0..1 coordinates with the bottom at 0. Slices are
// dealt out from the last to the first, bottom row upwards, so slice 0 comes last and gets a
// rectangle at least as wide as the others. With three slices, 2 and 1 share the bottom row and
// slice 0 has the whole top row.
void KyPSSMShadowClickGenerator::ComputeAtlasViewports(KyShadowGenerator* generator, uint32_t mapWidth,
                                                       uint32_t mapHeight, uint32_t padding) {
    KyPSSMSplitSettings* settings = GetSettings(generator, true);
    if (settings == nullptr) return;
    const uint32_t count = settings->GetSliceCount();
    if (count == 0) return;
    std::vector<KyRect>& ports = settings->GetAtlasViewports();
    const float root = std::sqrt(static_cast<float>(count));
    // The square root rounded to the nearest whole number: 2 slices give floor(1.91) = 1 row, 3
    // give floor(2.23) = 2 and 4 give 2.
    const uint32_t rows = std::min(static_cast<uint32_t>(std::floor(root + 0.5f)),
                                   static_cast<uint32_t>(std::ceil(root)));
    const float rowHeight = 1.0f / static_cast<float>(rows);
    // A map without texels leaves no padding rather than dividing by zero.
    const float padX = mapWidth > 0 ? static_cast<float>(padding) / static_cast<float>(mapWidth) : 0.0f;
    const float padY = mapHeight > 0 ? static_cast<float>(padding) / static_cast<float>(mapHeight) : 0.0f;
    uint32_t remaining = count;
    int32_t slice = static_cast<int32_t>(count) - 1;
    for (uint32_t row = 0; row < rows && remaining > 0; ++row) {
        // Shares the remaining slices among the remaining rows, rounding up, so lower rows take
        // the surplus. Five slices in two rows give (5 + 2 - 1) / 2 = 3, then 2.
        const uint32_t across = (remaining + (rows - row) - 1) / (rows - row);
        const float width = 1.0f / static_cast<float>(across);
        const bool topRow = row + 1 == rows;
        for (uint32_t k = 0; k < across && slice >= 0; ++k, --slice) {
            KyRect& port = ports[static_cast<size_t>(slice)];
            port.m_left = width * static_cast<float>(k);
            // The gap is cut from the right and top edges, except where the rectangle ends at the
            // map's own border. On a map 1024 wide with a padding of 4, the left of two rectangles
            // ends at 0.5 - 0.00390625 = 0.49609375 and the right one still ends at 1.
            port.m_right = port.m_left + width - (k + 1 == across ? 0.0f : padX);
            port.m_bottom = rowHeight * static_cast<float>(row);
            port.m_top = port.m_bottom + rowHeight - (topRow ? 0.0f : padY);
        }
        remaining -= across;
    }
}

// Shifts the camera so that the world origin falls on a texel boundary of its rectangle. A camera
// that follows the view then moves in whole texel steps, which keeps shadow edges from shimmering.
// The extent and rotation must stay the same between frames for this to hold.
void KyPSSMShadowClickGenerator::SnapToTexels(KyCamera* camera, uint32_t mapWidth, uint32_t mapHeight) {
    if (camera == nullptr || mapWidth == 0 || mapHeight == 0) return;
    const KyPoint3 origin{0.0f, 0.0f, 0.0f};
    const KyPoint3 position = camera->GetWorldTransform().translate;
    const KyPoint3 normal = camera->GetWorldDirection();
    // Depth of the world origin along the view direction, used below to bring the snapped screen
    // point back to that same depth.
    const float distance = KyDot(normal, origin) - KyDot(normal, position);
    const KyRect& port = camera->GetViewPort();
    const float portWidth = std::fabs(port.m_right - port.m_left);
    const float portHeight = std::fabs(port.m_top - port.m_bottom);
    const float texelsX = portWidth * static_cast<float>(mapWidth);
    const float texelsY = portHeight * static_cast<float>(mapHeight);
    // Written as negated comparisons so that a NaN size is refused along with zero.
    if (!(texelsX > 0.0f) || !(texelsY > 0.0f)) return;
    float x = 0.0f, y = 0.0f;
    camera->WorldPtToScreenPt(origin, x, y, 0.00001f);
    // An origin that projects to no usable screen position leaves the camera where it was,
    // unsnapped.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e6f || std::fabs(y) > 1.0e6f) return;
    // From map coordinates to a fraction of the rectangle, then down to a texel edge: 0.3004
    // across 512 texels is 153.8, which becomes 153 / 512 = 0.2988. The origin may lie outside the
    // rectangle; floor rounds the same way for negative values, so the steps stay even.
    x = (x - port.m_left) / portWidth;
    y = (y - port.m_bottom) / portHeight;
    x = std::floor(x * texelsX) / texelsX;
    y = std::floor(y * texelsY) / texelsY;
    const KyFrustum& frustum = camera->GetViewFrustum();
    const float frustumX = frustum.m_fLeft + (frustum.m_fRight - frustum.m_fLeft) * x;
    const float frustumY = frustum.m_fBottom + (frustum.m_fTop - frustum.m_fBottom) * y;
    KyPoint3 rayOrigin, rayDirection;
    camera->RayFromFrustumPoint(frustumX, frustumY, rayOrigin, rayDirection);
    const KyPoint3 snapped{rayOrigin.x + distance * rayDirection.x, rayOrigin.y + distance * rayDirection.y,
                           rayOrigin.z + distance * rayDirection.z};
    // `snapped` is the world point that projects onto the texel edge. Moving the camera back by
    // its offset from the origin makes the origin project there instead.
    camera->SetTranslate(KySubtract(position, KySubtract(snapped, origin)));
    camera->Update(0.0f, true);
}

namespace {

// The eight corners of the frustum's part between two view distances, in
// world space.
void PSSMSliceCorners(const KyCamera* camera, const KyFrustum& frustum, float nearDistance, float farDistance,
                      KyPoint3 (&corners)[8]) {
    // Reads the camera's world transform and axes as they stand, so the camera must have been
    // updated since it last moved.
    const KyTransform& world = camera->GetWorldTransform();
    const KyPoint3 direction = camera->GetWorldDirection();
    const KyPoint3 up = camera->GetWorldUpVector();
    const KyPoint3 right = camera->GetWorldRightVector();
    uint32_t n = 0;
    for (float distance : {nearDistance, farDistance}) {
        // A perspective frustum widens with the distance; an orthographic
        // one keeps its extent.
        const float scale = frustum.m_bOrtho || frustum.m_fNear <= 0.0f ? 1.0f : distance / frustum.m_fNear;
        for (float x : {frustum.m_fLeft, frustum.m_fRight})
            for (float y : {frustum.m_fBottom, frustum.m_fTop}) {
                const float across = x * scale, upward = y * scale;
                corners[n++] = {world.translate.x + direction.x * distance + right.x * across + up.x * upward,
                                world.translate.y + direction.y * distance + right.y * across + up.y * upward,
                                world.translate.z + direction.z * distance + right.z * across + up.z * upward};
            }
    }
}

// Gives the camera a square orthographic view of half-width `radius`, turned like the light and
// drawing into `port`. Update comes last because culling, snapping and the shader matrices all
// read the camera's derived state afterwards.
void PSSMSetSliceCamera(KyCamera* camera, float radius, float farPlane, const KyPoint3& position,
                        const KyDynamicEffect* light, const KyRect& port) {
    KyFrustum frustum(true);
    frustum.Set(-radius, radius, radius, -radius, 0.1f, farPlane, true);
    camera->SetViewFrustum(frustum);
    camera->SetTranslate(position);
    camera->SetRotate(light->GetWorldTransform().rotate);
    camera->SetScale(1.0f);
    camera->SetViewPort(port);
    camera->Update(0.0f, true);
}

// Any other kind of light gets the x axis as a fixed direction. The caller has already ruled out a
// null light.
KyPoint3 PSSMLightDirection(const KyDynamicEffect* light) {
    if (const auto* directional = KyDynamicCast<KyDirectionalLight>(light)) return directional->GetWorldDirection();
    return {1.0f, 0.0f, 0.0f};
}

// Copies what both sides hold and zeroes the rest of the output.
void PSSMCopyClipped(void* buffer, uint32_t bufferSize, const float* source, size_t sourceFloats) {
    const size_t bytes = std::min<size_t>(bufferSize, sourceFloats * sizeof(float));
    if (bytes > 0 && source != nullptr) std::memcpy(buffer, source, bytes);
    if (bytes < bufferSize) std::memset(static_cast<char*>(buffer) + bytes, 0, bufferSize - bytes);
}

}  // namespace

// Shader value hook installed by PrepareDirectionalShadowGenerator. It answers the split mapping
// codes from the generator's settings and hands everything else to the standard single map hook
// with its arguments unchanged. Being static, it has to find the click generator through the
// manager.
bool KyPSSMShadowClickGenerator::SplitShaderValue(void* buffer, uint32_t bufferSize, KyShadowGenerator* generator,
                                                  uintptr_t value0, uintptr_t value1, uint32_t mappingCode,
                                                  const KyPropertyState* properties, uintptr_t value2,
                                                  uintptr_t value3, uintptr_t value4, uintptr_t value5) {
    const KyShadowGenerator::ShaderValueHook standard = KyShadowGenerator::SingleMapHooks().shaderValue;
    auto passOn = [&]() {
        return standard != nullptr && standard(buffer, bufferSize, generator, value0, value1, mappingCode,
                                               properties, value2, value3, value4, value5);
    };
    // This range test relies on the split codes being consecutive, with kSplitDistances lowest and
    // kAtlasViewports highest. The switch's default case below takes any code in the range that
    // has no case of its own.
    if (mappingCode < kSplitDistances || mappingCode > kAtlasViewports) return passOn();
    KyShadowManager* manager = KyShadowManager::Get();
    KyShadowClickGenerator* found = manager != nullptr ? manager->GetClickGenerator(kName) : nullptr;
    // The lookup goes by name alone, so the type is checked before the static_cast below.
    if (found == nullptr || !found->GetRTTI()->IsKindOf(&ms_RTTI)) return passOn();
    // A generator seen here for the first time gets settings whose arrays are still zero; they
    // hold real values once UpdateShaderData has run.
    KyPSSMSplitSettings* settings = static_cast<KyPSSMShadowClickGenerator*>(found)->GetSettings(generator, true);
    if (settings == nullptr || buffer == nullptr) return passOn();
    switch (mappingCode) {
        case kSplitDistances: {
            const std::vector<float>& source = settings->GetPaddedSplitDistances();
            PSSMCopyClipped(buffer, bufferSize, source.data(), source.size());
            break;
        }
        case kSplitMatrices: {
            const std::vector<float>& source = settings->GetSplitMatrices();
            PSSMCopyClipped(buffer, bufferSize, source.data(), source.size());
            break;
        }
        case kTransitionMatrix: {
            const std::vector<float>& source = settings->GetTransitionMatrix();
            PSSMCopyClipped(buffer, bufferSize, source.data(), source.size());
            break;
        }
        case kTransitionSize: {
            // A single value padded to four floats, so a whole register is defined.
            const float values[4] = {settings->GetTransitionSize(), 0.0f, 0.0f, 0.0f};
            PSSMCopyClipped(buffer, bufferSize, values, 4);
            break;
        }
        default: {
            const std::vector<float>& source = settings->GetAtlasTransforms();
            PSSMCopyClipped(buffer, bufferSize, source.data(), source.size());
            break;
        }
    }
    return true;
}

// ==== Clicks ================================================================

bool KyPSSMShadowClickGenerator::GenerateDirectionalShadowClicks(KyShadowGenerator* generator,
                                                                 KyDynamicEffect* light, bool updateCasters,
                                                                 bool addClicks) {
    KyPSSMSplitSettings* settings = GetSettings(generator, true);
    if (settings == nullptr) return false;
    const KyShadowManager* manager = KyShadowManager::Get();
    const bool haveFrustum = settings->GetFlag(KyPSSMSplitSettings::CUSTOM_FRUSTUM) ||
                             (manager != nullptr && manager->GetSceneCamera() != nullptr);
    // Splitting needs the right generator and light, at least two slices and a frustum to cut up.
    // Anything else falls through to the ordinary single map path.
    if (IsPSSMGenerator(generator, light) && settings->GetSliceCount() > 1 && haveFrustum)
        return GenerateSplitShadowClicks(generator, light, updateCasters, addClicks, settings);
    // Views and viewports may remain from an earlier split. The first view gets the full map back
    // and the rest are removed, once per change. If there is no map yet, the early return leaves
    // the flag raised, so the next call tries again.
    if (settings->GetSlicesChanged()) {
        KyShadowMap* map = AcquireShadowMap(generator, 0, 0);
        if (map == nullptr) return false;
        if (KyShadowRenderClick* click = map->GetRenderClick()) {
            KyTCountedList<KyRenderView>& views = click->GetRenderViews();
            if (views.GetCount() > 0) {
                if (auto* view = KyRecordCast<Ky3DRenderView>(views.GetAt(0)))
                    if (KyCamera* camera = view->GetCamera()) camera->SetViewPort({0.0f, 1.0f, 1.0f, 0.0f});
            }
            // A view the list cannot give back ends the trim rather than the frame.
            while (views.GetCount() > 1 && click->RemoveRenderView(views.GetAt(views.GetCount() - 1))) {
            }
        }
        settings->SetSlicesChanged(false);
    }
    return KyDefaultShadowClickGenerator::GenerateDirectionalShadowClicks(generator, light, updateCasters, addClicks);
}

// Sets up one view and camera per slice on the generator's single shadow map, then publishes the
// shader constants. The order matters: split distances and rectangles first, then each camera is
// placed, optionally fitted and snapped, and UpdateShaderData reads the result. The early returns
// come before any setting is changed.
bool KyPSSMShadowClickGenerator::GenerateSplitShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light,
                                                           bool updateCasters, bool addClicks,
                                                           KyPSSMSplitSettings* settings) {
    KyShadowManager* manager = KyShadowManager::Get();
    if (manager == nullptr || settings == nullptr || light == nullptr) return false;
    KyShadowMap* map = AcquireShadowMap(generator, 0, 0);
    KyShadowRenderClick* click = map != nullptr ? map->GetRenderClick() : nullptr;
    if (click == nullptr) return false;
    KyCamera* sceneCamera = manager->GetSceneCamera();
    KyFrustum frustum(false);
    // A custom frustum replaces the scene camera's completely, whereas CUSTOM_FAR borrows just its
    // far plane and keeps the camera's other values.
    if (settings->GetFlag(KyPSSMSplitSettings::CUSTOM_FRUSTUM) || sceneCamera == nullptr) {
        frustum = settings->GetCustomFrustum();
    } else {
        frustum = sceneCamera->GetViewFrustum();
        if (settings->GetFlag(KyPSSMSplitSettings::CUSTOM_FAR)) frustum.m_fFar = settings->GetCustomFrustum().m_fFar;
    }
    const KyTexture* texture = map->GetTexture();
    const uint32_t mapWidth = texture != nullptr ? texture->GetWidth() : 0;
    const uint32_t mapHeight = texture != nullptr ? texture->GetHeight() : 0;
    // Distances and rectangles are kept between calls and redone while SLICES_CHANGED is raised.
    // It is lowered only after both have been computed.
    if (settings->GetSlicesChanged()) {
        ComputeSplitDistances(generator, frustum.m_fNear, frustum.m_fFar);
        uint32_t padding = settings->GetAtlasPadding();
        const KyShadowTechnique* technique = generator->GetShadowTechnique();
        // Percentage-closer filtering also reads texels around the one it looks up, so the gap
        // grows by two texels to keep those reads out of the neighbouring slice. The stored
        // padding is not changed.
        if (technique != nullptr && technique->GetName() == KyFixedString("KyPCFShadowTechnique")) padding += 2;
        ComputeAtlasViewports(generator, mapWidth, mapHeight, padding);
        settings->SetSlicesChanged(false);
    }
    if (updateCasters) {
        KyPointerList<KyAVObject*>& casters = settings->GetCasterList();
        casters.RemoveAll();
        manager->GetShadowCasters(generator, casters);
    }
    const uint32_t count = settings->GetSliceCount();
    KyTCountedList<KyRenderView>& views = click->GetRenderViews();
    std::vector<const KyCamera*> cameras(count, nullptr);
    const KyPoint3 direction = PSSMLightDirection(light);
    const float factor = settings->GetCameraDistanceFactor();
    // Without a scene camera the custom frustum stands at the origin.
    KyPointer<KyCamera> placed = sceneCamera;
    if (!placed) placed = new KyCamera();
    for (uint32_t i = 0; i < count; ++i) {
        Ky3DRenderView* view = i < views.GetCount() ? KyRecordCast<Ky3DRenderView>(views.GetAt(i)) : nullptr;
        if (i >= views.GetCount()) {
            // Each slice draws into its own atlas rectangle, its camera's
            // viewport, as the map's first view does.
            KyPointer<Ky3DRenderView> made = new Ky3DRenderView(new KyCamera(), manager->GetCullingProcess(), true);
            click->AppendRenderView(made);
            view = made;
        }
        KyCamera* camera = view != nullptr ? view->GetCamera() : nullptr;
        // A view of another kind, or one without a camera, is passed over. Its entry in `cameras`
        // stays null, which UpdateShaderData accepts.
        if (camera == nullptr) continue;
        KyPoint3 corners[8];
        PSSMSliceCorners(placed, frustum, settings->GetSplitDistances()[i], settings->GetSplitDistances()[i + 1],
                         corners);
        KyPoint3 centre{0.0f, 0.0f, 0.0f};
        for (const KyPoint3& corner : corners) centre = KyAdd(centre, corner);
        // Uses a sphere around the slice's corners instead of a tight box. Its radius does not
        // change when the scene camera turns, so the texel size stays constant, as SnapToTexels
        // needs.
        centre = {centre.x / 8.0f, centre.y / 8.0f, centre.z / 8.0f};
        float radius = 0.0f;
        for (const KyPoint3& corner : corners) {
            const KyPoint3 d = KySubtract(corner, centre);
            radius = std::max(radius, std::sqrt(KyDot(d, d)));
        }
        const KyRect& port = settings->GetAtlasViewports()[i];
        // The camera stands `back` behind the centre and its far plane reaches the far side of the
        // sphere. With radius 10 and factor 2 it stands 20 back with a far plane of 30, and the
        // sphere fills depths 10 to 30. A larger factor takes in casters further towards the
        // light; a factor below 1 would leave part of the sphere behind the camera.
        const float back = factor * radius;
        PSSMSetSliceCamera(camera, radius, radius + back,
                           KySubtract(centre, KyPoint3{direction.x * back, direction.y * back, direction.z * back}),
                           light, port);
        if (updateCasters) {
            // The old scenes go first, or casters would pile up in the view from one update to the
            // next.
            view->RemoveAllScenes();
            KyPointerList<KyAVObject*>& casters = settings->GetCasterList();
            for (auto* entry = casters.GetHead(); entry != nullptr; entry = entry->next) view->AppendScene(entry->item);
        }
        // The map's first view may predate the manager's culling process.
        if (view->GetCullingProcess() == nullptr) view->SetCullingProcess(manager->GetCullingProcess());
        // Culls with the slice camera just placed, so the objects merged are those this slice can
        // see.
        if (settings->GetFlag(KyPSSMSplitSettings::FIT_TO_CASTERS) && view->GetCullingProcess() != nullptr) {
            KyVisibleArray visible;
            view->GetCullingProcess()->Cull(camera, view->GetScenes(), &visible);
            KyBound merged;
            bool any = false;
            for (uint32_t v = 0; v < visible.GetCount(); ++v) {
                const KyRenderObject* object = visible.GetAt(v);
                if (object == nullptr) continue;
                // The first bound is copied, not merged, so the default-constructed value does not
                // count towards the result.
                if (!any) merged = object->GetWorldBound();
                else merged.Merge(object->GetWorldBound());
                any = true;
            }
            const float m = merged.radius;
            // The fit may shrink the slice's view but not enlarge it. For a merged radius of 3 the
            // camera stands 6 behind the centre with a far plane of 9, so the bounds fill depths 3
            // to 9.
            if (any && m > 0.0f && m < radius) {
                const KyPoint3 position = KySubtract(
                    merged.center, KyPoint3{direction.x * 2.0f * m, direction.y * 2.0f * m, direction.z * 2.0f * m});
                PSSMSetSliceCamera(camera, m, 3.0f * m, position, light, port);
            }
        }
        if (settings->GetFlag(KyPSSMSplitSettings::SLICE_TRANSITIONS)) {
            KyCamera* transition = settings->GetTransitionCamera();
            transition->SetRotate(light->GetWorldTransform().rotate);
            transition->SetScale(1.0f);
            transition->Update(0.0f, true);
            // One noise map serves all generators handled by this object. It is stored only when
            // Initialize succeeds, so a failure leaves the pointer null and a later pass tries
            // again.
            if (!m_spNoiseMap) {
                KyPointer<KyNoiseMap> noise = new KyNoiseMap();
                // Nearest filtering, wrapped in both directions.
                if (noise->Initialize(0, 3, kNoiseMapSize, 0)) m_spNoiseMap = noise;
            }
        }
        // Must follow the caster fit, which places the camera anew and would undo the snapping.
        if (settings->GetFlag(KyPSSMSplitSettings::STABILIZE)) SnapToTexels(camera, mapWidth, mapHeight);
        cameras[i] = camera;
    }
    // Drops views left over from a larger slice count. Removing from the end keeps view i matched
    // to slice i.
    while (views.GetCount() > count && click->RemoveRenderView(views.GetAt(views.GetCount() - 1))) {
    }
    click->SetProcessor(manager->GetSortProcessor(KyShadowTechnique::kDirectional));
    // Without `addClicks` the cameras, views and shader constants are still brought up to date,
    // but nothing is handed to the manager.
    if (addClicks) {
        manager->AddRenderClick(click);
        if (KyShadowTechnique* technique = generator->GetShadowTechnique()) {
            technique->PrepareShadowMap(map);
            technique->AddPostProcessRenderClicks(map, this);
        }
    }
    settings->UpdateShaderData(cameras.data(), count);
    // Lowered only once everything has succeeded; the early returns above leave it as it was.
    generator->SetFlag(KyShadowGenerator::NODE_LISTS_CHANGED, false);
    return true;
}
