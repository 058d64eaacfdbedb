// KyMultiTargetPoseHandler: binding targets, writing a pose, root motion.
#include "engine/animation/sequences/KyMultiTargetPoseHandler.h"

#include <cmath>
#include <cstring>

#include "engine/animation/controllers/KyInterpController.h"
#include "engine/animation/controllers/KyTransformController.h"
#include "engine/animation/sequences/KyControllerSequence.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyProperty.h"

// Resolves the channels of a pose binding to scene objects and copies pose values into them, one
// value type after another. Init sets up the accumulation root first and binds targets second;
// BindTargets can run again later and fills in channels added since. Apply sends ordinary channels
// to nodes or interpolator controllers and collects the accumulation channels into two transforms,
// T0 and T1, which MoveAccumulation turns into root motion. The start and count tables must match
// the target list, because Apply indexes through them.
KY_IMPLEMENT_RTTI(KyMultiTargetPoseHandler, KyObject)

namespace {

const char kTransformCtlr[] = "KyTransformController";
const char kNonAccum[] = " NonAccum";
// Counts the leading space plus eight letters. It has to stay equal to the length of the string
// above, since the suffix test steps back by it.
constexpr uint32_t kNonAccumLength = 9;

bool Named(const KyFixedString& text, const char* name) {
    return text.Exists() && name != nullptr && std::strcmp(text.GetText(), name) == 0;
}
bool IsEmpty(const KyFixedString& text) { return !text.Exists() || text.GetLength() == 0; }

tov::Quaternion QuaternionOf(const KyMatrix3& rotation) {
    tov::Quaternion q;
    q.FromRotation(rotation);
    return q;
}

bool IsIdentity(const KyMatrix3& m) {
    KyMatrix3 identity;
    identity.MakeIdentity();
    return m == identity;
}

}  // namespace

// A child named like its parent followed by " NonAccum": the part before
// the suffix equals the parent name's first characters.
bool KyIsNonAccumChildOf(const KyFixedString& child, const KyFixedString& parent) {
    if (IsEmpty(child) || IsEmpty(parent)) return false;
    const uint32_t length = child.GetLength();
    // Keeps the unsigned subtraction below from wrapping. A name of exactly nine characters passes
    // with an empty prefix, which fits any non-empty parent name.
    if (length < kNonAccumLength) return false;
    const char* text = child.GetText();
    if (std::strcmp(text + length - kNonAccumLength, kNonAccum) != 0) return false;
    // For "Bip01 NonAccum" the length is 14 and the prefix 5, so the parents "Bip01" and "Bip01
    // Pelvis" both match, while "Bip02" does not.
    const uint32_t prefix = length - kNonAccumLength;
    return prefix <= parent.GetLength() && std::strncmp(text, parent.GetText(), prefix) == 0;
}

KyMultiTargetPoseHandler::KyMultiTargetPoseHandler(const Setup& setup) { Init(setup); }

KyMultiTargetPoseHandler::~KyMultiTargetPoseHandler() {
    ClearTargets();
    m_spDriver = nullptr;
}

void KyMultiTargetPoseHandler::Init(const Setup& setup) {
    m_spBinding = setup.m_pkBinding;
    m_spPalette = setup.m_pkPalette;
    m_pkTarget = setup.m_pkTarget;
    m_bCumulative = setup.m_bCumulative;
    m_kBaseRotation.MakeIdentity();
    // Needs the binding, palette, target and cumulative flag assigned above, because it finds the
    // root through them.
    SetUpAccumulationRoot(setup.m_bMoveRootTransform);
    if (m_pkTarget != nullptr) BindTargets();
}

void KyMultiTargetPoseHandler::SetUpAccumulationRoot(bool moveRootTransform) {
    m_pkAccumRoot = nullptr;
    if (!m_bCumulative || m_spBinding == nullptr || IsEmpty(m_spBinding->GetAccumRootName())) return;
    const KyFixedString& name = m_spBinding->GetAccumRootName();
    KyAVObject* root = nullptr;
    if (m_spPalette != nullptr) root = m_spPalette->GetAVObject(name.GetText());
    else if (m_pkTarget != nullptr) root = m_pkTarget->GetObjectByName(name);
    if (root == nullptr) return;
    m_kAccumRootName = name;
    m_pkAccumRoot = root;
    const bool identity = IsIdentity(root->GetRotate()) && root->GetTranslate() == KyPoint3() &&
                          root->GetScale() == 1.0f;
    auto* node = KyDynamicCast<KyNode>(root);
    // Hands the root's starting pose to its NonAccum child and leaves the root neutral, so
    // accumulated motion starts from nothing. A root at height 90 ends at 0 and the child at 90;
    // the child's former local transform is overwritten. Without a matching child the root stays
    // as it is.
    if (moveRootTransform && !identity && node != nullptr) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
            KyAVObject* child = node->GetAt(i);
            if (child == nullptr || !KyIsNonAccumChildOf(child->GetName(), root->GetName())) continue;
            child->SetRotate(root->GetRotate());
            child->SetTranslate(root->GetTranslate());
            child->SetScale(std::fabs(root->GetScale()));
            KyMatrix3 identityMatrix;
            identityMatrix.MakeIdentity();
            root->SetRotate(identityMatrix);
            root->SetTranslate(KyPoint3());
            root->SetScale(1.0f);
            break;
        }
    }
    // Read after the move above, so the running transform begins neutral when the child took the
    // pose.
    m_kAccum = KyQuatTransform(root->GetTranslate(), QuaternionOf(root->GetRotate()), root->GetScale());
}

void KyMultiTargetPoseHandler::ClearTargets() {
    m_targets.clear();
    m_targets.shrink_to_fit();
    // With the counts at zero Apply finds no target for any channel, and the next BindTargets
    // looks all of them up afresh.
    std::memset(m_ausStarts, 0, sizeof(m_ausStarts));
    std::memset(m_ausCounts, 0, sizeof(m_ausCounts));
}

bool KyMultiTargetPoseHandler::FindTarget(const KyPoseBinding::BindingEntry& entry, Target& target) const {
    target = Target();
    if (m_spPalette == nullptr || IsEmpty(entry.m_kAVObjectName)) return false;
    KyAVObject* node = m_spPalette->GetAVObject(entry.m_kAVObjectName.GetText());
    if (node == nullptr) return false;
    if (Named(entry.m_kCtlrType, kTransformCtlr)) {
        target.m_pkTarget = node;
        target.m_usIndex = kNodeTarget;
        return true;
    }
    KyObjectNET* owner = node;
    if (!IsEmpty(entry.m_kPropertyType)) {
        // An entry that names a property must find it on the node; falling back to the node's own
        // controllers could bind the wrong one.
        owner = nullptr;
        for (auto* link = node->GetPropertyList().GetHead(); link != nullptr; link = link->next) {
            KyProperty* property = link->item;
            if (property != nullptr && Named(entry.m_kPropertyType, property->GetRTTI()->GetName())) {
                owner = property;
                break;
            }
        }
        if (owner == nullptr) return false;
    }
    for (KyTimeController* ctlr = owner->GetControllers(); ctlr != nullptr; ctlr = ctlr->GetNext()) {
        auto* interp = KyDynamicCast<KyInterpController>(ctlr);
        if (interp == nullptr || !Named(entry.m_kCtlrType, ctlr->GetRTTI()->GetName())) continue;
        const char* id = interp->GetCtlrID();
        // A controller without an ID matches only an entry without one. This tells apart several
        // controllers of one type on the same owner.
        const bool idMatches = (id == nullptr || id[0] == '\0') ? IsEmpty(entry.m_kCtlrID) : Named(entry.m_kCtlrID, id);
        if (!idMatches) continue;
        const uint16_t index =
            interp->GetInterpolatorIndex(entry.m_kEvaluatorID.Exists() ? entry.m_kEvaluatorID.GetText() : "");
        // 0xFFFF is also kNodeTarget, so storing it would make Apply treat the controller as a
        // node. The search ends here without trying later controllers.
        if (index == 0xFFFF) return false;
        target.m_pkTarget = interp;
        target.m_usIndex = index;
        return true;
    }
    return false;
}

void KyMultiTargetPoseHandler::BindTargets() {
    if (m_spPalette == nullptr || m_spBinding == nullptr) return;
    const uint32_t channels = m_spBinding->GetChannelCount();
    if (m_targets.size() == channels) return;
    std::vector<Target> targets(channels);
    uint16_t newCounts[KyPoseBinding::kTypeCount];
    uint16_t newStarts[KyPoseBinding::kTypeCount];
    for (uint32_t t = 0; t < KyPoseBinding::kTypeCount; ++t) {
        newCounts[t] = m_spBinding->GetCount(t);
        newStarts[t] = m_spBinding->GetStart(t);
        const uint32_t kept = m_ausCounts[t] < newCounts[t] ? m_ausCounts[t] : newCounts[t];
        // Channels lie grouped by type, so growth in one type shifts the types after it. With two
        // floats and one point, the point is target 2; a third float moves it to 3, while its
        // place within its type stays 0. Copying by type and place keeps old targets right,
        // provided new channels go at the end of their type.
        for (uint32_t k = 0; k < kept; ++k) targets[newStarts[t] + k] = m_targets[m_ausStarts[t] + k];
    }
    const uint16_t* list = m_spBinding->GetChannelList();
    const KyPoseBinding::BindingEntry* entries = m_spBinding->GetEntries();
    bool removedTransform = false;
    for (uint32_t t = 0; t < KyPoseBinding::kTypeCount; ++t) {
        // Starts at the old count, so a channel that found no object earlier is not searched for
        // again unless ClearTargets has run.
        for (uint32_t k = m_ausCounts[t]; k < newCounts[t]; ++k) {
            const uint32_t channel = newStarts[t] + k;
            const uint16_t entryIndex = list != nullptr ? list[channel] : 0xFFFF;
            if (entryIndex >= m_spBinding->GetEntryCount()) continue;
            const KyPoseBinding::BindingEntry& entry = entries[entryIndex];
            Target& target = targets[channel];
            if (!FindTarget(entry, target)) continue;
            target.m_sLOD = entry.m_sLOD;
            if (target.m_usIndex == kNodeTarget) {
                auto* node = static_cast<KyAVObject*>(target.m_pkTarget);
                // The pose writes this node's transform from now on, and a transform controller
                // left in place would be a second writer. The loop stops at the removal because
                // the list it walks has just changed.
                for (KyTimeController* ctlr = node->GetControllers(); ctlr != nullptr; ctlr = ctlr->GetNext()) {
                    if (!KyIsKindOf(&KyTransformController::ms_RTTI, ctlr)) continue;
                    node->RemoveController(ctlr);
                    removedTransform = true;
                    break;
                }
                node->SetFlag(KyAVObject::kAlwaysAnimated, true);
            } else {
                static_cast<KyInterpController*>(target.m_pkTarget)->SetManagerControlled(true);
            }
        }
    }
    // The list and both tables are replaced together; a mix of old and new would send values to
    // the wrong objects.
    m_targets.swap(targets);
    std::memcpy(m_ausCounts, newCounts, sizeof(m_ausCounts));
    std::memcpy(m_ausStarts, newStarts, sizeof(m_ausStarts));
    if (removedTransform && m_pkTarget != nullptr) {
        bool selective = false;
        bool rigid = false;
        m_pkTarget->SetUpdateSelectionFlags(selective, false, rigid);
    }
}

void KyMultiTargetPoseHandler::ReleaseSequence(KyControllerSequence* sequence) {
    // The next Apply with a driving sequence then sees a new driver and computes a new base.
    if (sequence != nullptr && m_spDriver == sequence) m_spDriver = nullptr;
}

void KyMultiTargetPoseHandler::Apply(float time, int16_t lod, KyPoseBuffer* pose, KyControllerSequence* single) {
    if (pose == nullptr) return;
    const uint32_t* flags = pose->GetFlags();
    const uint32_t accumCount = pose->GetAccumChannelCount();
    KyQuatTransform t[2];  // T0 and T1
    // A channel takes part when the handler has bound that far, its LOD limit admits the current
    // level, and the pose marks the value as valid. The pose may hold more channels than the
    // handler and have other type starts, so targets are indexed with the handler's starts and
    // flags with the pose's.
    auto takesPart = [&](uint32_t typeIndex, uint32_t k, const Target*& target) {
        target = nullptr;
        if (k >= m_ausCounts[typeIndex] || flags == nullptr) return false;
        target = &m_targets[m_ausStarts[typeIndex] + k];
        return lod <= target->m_sLOD && (flags[pose->GetStart(typeIndex) + k] & KyPoseBuffer::kValidFlag) != 0;
    };
    const Target* target = nullptr;
    const auto* colours = static_cast<const KyColorA*>(pose->GetItems(0));
    for (uint32_t k = 0; k < pose->GetCount(0); ++k) {
        if (!takesPart(0, k, target) || target->m_pkTarget == nullptr || target->m_usIndex == kNodeTarget) continue;
        static_cast<KyInterpController*>(target->m_pkTarget)->UpdateValue(time, colours[k], target->m_usIndex);
    }
    const auto* bools = static_cast<const float*>(pose->GetItems(1));
    for (uint32_t k = 0; k < pose->GetCount(1); ++k) {
        if (!takesPart(1, k, target) || target->m_pkTarget == nullptr || target->m_usIndex == kNodeTarget) continue;
        static_cast<KyInterpController*>(target->m_pkTarget)->UpdateValue(time, bools[k] >= 0.5f, target->m_usIndex);
    }
    const auto* floats = static_cast<const float*>(pose->GetItems(2));
    for (uint32_t k = 0; k < pose->GetCount(2); ++k) {
        if (!takesPart(2, k, target)) continue;
        // Slot 0 is T0 and slot 1 is T1, at the front of the float, point and rotation groups
        // alike. They are taken before the null test below, as they need no object to write to.
        if (k < accumCount && k < 2) {
            t[k].m_fScale = floats[k];
        } else if (target->m_pkTarget == nullptr) {
            continue;
        } else if (target->m_usIndex == kNodeTarget) {
            // A negative scale becomes 0, and so does NaN, as it fails the comparison.
            static_cast<KyAVObject*>(target->m_pkTarget)->SetScale(floats[k] > 0.0f ? floats[k] : 0.0f);
        } else {
            static_cast<KyInterpController*>(target->m_pkTarget)->UpdateValue(time, floats[k], target->m_usIndex);
        }
    }
    const auto* points = static_cast<const KyPoint3*>(pose->GetItems(3));
    for (uint32_t k = 0; k < pose->GetCount(3); ++k) {
        if (!takesPart(3, k, target)) continue;
        if (k < accumCount && k < 2) {
            t[k].m_kTranslate = points[k];
        } else if (target->m_pkTarget == nullptr) {
            continue;
        } else if (target->m_usIndex == kNodeTarget) {
            static_cast<KyAVObject*>(target->m_pkTarget)->SetTranslate(points[k]);
        } else {
            static_cast<KyInterpController*>(target->m_pkTarget)->UpdateValue(time, points[k], target->m_usIndex);
        }
    }
    const auto* rotations = static_cast<const tov::Quaternion*>(pose->GetItems(4));
    for (uint32_t k = 0; k < pose->GetCount(4); ++k) {
        if (!takesPart(4, k, target)) continue;
        if (k < accumCount && k < 2) {
            t[k].m_kRotate = rotations[k];
        } else if (target->m_pkTarget == nullptr) {
            continue;
        } else if (target->m_usIndex == kNodeTarget) {
            static_cast<KyAVObject*>(target->m_pkTarget)->SetRotate(KyRotationFromQuaternion(rotations[k]));
        } else {
            static_cast<KyInterpController*>(target->m_pkTarget)->UpdateValue(time, rotations[k], target->m_usIndex);
        }
    }
    auto* referenced = static_cast<KyPoseBuffer::ReferencedItem*>(pose->GetItems(5));
    for (uint32_t k = 0; k < pose->GetCount(5); ++k) {
        if (!takesPart(5, k, target) || target->m_pkTarget == nullptr || target->m_usIndex == kNodeTarget) continue;
        KyPoseBuffer::ReferencedItem& item = referenced[k];
        static_cast<KyInterpController*>(target->m_pkTarget)
            ->UpdateValue(time, item.m_pkSequence, item.m_pkEvaluator, item.m_apkHeaders, target->m_usIndex);
    }

    // An inactive driver is forgotten, so the same sequence gets a new base when it starts again.
    if (m_spDriver != nullptr && m_spDriver->GetState() == KyControllerSequence::INACTIVE) m_spDriver = nullptr;
    // Applying one time twice must not move the root twice: without a single driver T1 is added on
    // each call, so a step of 10 would become 20.
    if (time != m_fLastApplyTime && !t[1].IsInvalid()) MoveAccumulation(time, t[0], t[1], single);
    m_fLastApplyTime = time;
}

void KyMultiTargetPoseHandler::MoveAccumulation(float time, const KyQuatTransform& t0In,
                                                const KyQuatTransform& t1In, KyControllerSequence* single) {
    KyQuatTransform t0 = t0In;
    KyQuatTransform t1 = t1In;
    // Parts the root has never had count as neutral.
    if (!m_kAccum.IsTranslateValid()) m_kAccum.SetTranslate(KyPoint3());
    if (!m_kAccum.IsRotateValid()) m_kAccum.SetRotate(tov::Quaternion{});
    if (!m_kAccum.IsScaleValid()) m_kAccum.SetScale(1.0f);
    KyQuatTransform result;
    if (single == nullptr) {
        m_spDriver = nullptr;
        // The parts are combined separately, so the step is first turned by the root's current
        // rotation; otherwise a turned character would keep moving in the clip's own direction.
        if (t1.IsTranslateValid()) t1.m_kTranslate = KyRotationFromQuaternion(m_kAccum.m_kRotate) * t1.m_kTranslate;
        result = KyQuatTransform::CombineComponents(m_kAccum, t1);
    } else {
        // A new driver gets a base B chosen so that B followed by T0 equals the current A followed
        // by T1. Along one axis, with A at 100, T0 at 30 and T1 at 2, B is 100 - 30 + 2 = 72 and
        // this frame gives 72 + 30 = 102. When T0 reaches 35 the root is at 107, as B stays fixed
        // until the driver changes.
        if (single != m_spDriver) {
            m_spDriver = single;
            if (t0.IsInvalid()) {
                m_kBase = KyQuatTransform(KyPoint3(), tov::Quaternion{}, 1.0f);
                m_kBaseRotation.MakeIdentity();
            } else {
                KyQuatTransform inverse;
                t0.InvertComponents(inverse);
                KyQuatTransform m = KyQuatTransform::CombineComponents(t1, inverse);
                // T1 is rotated back by m's rotation because m_kBaseRotation, which contains that
                // rotation, is applied to the whole sum further down.
                if (m.IsRotateValid() && inverse.IsTranslateValid() && t1.IsTranslateValid()) {
                    m.m_kTranslate = KyAdd(inverse.m_kTranslate,
                                           KyRotationFromQuaternion(m.m_kRotate.Conjugate()) * t1.m_kTranslate);
                }
                m_kBase.m_fScale = m.IsScaleValid() ? m_kAccum.m_fScale * m.m_fScale : m_kAccum.m_fScale;
                if (m.IsRotateValid()) {
                    m_kBase.m_kRotate = m_kAccum.m_kRotate * m.m_kRotate;
                    // The base serves many frames, so the product is brought back to unit length
                    // before the matrix is made from it.
                    m_kBase.m_kRotate.Normalize();
                } else {
                    m_kBase.m_kRotate = m_kAccum.m_kRotate;
                }
                m_kBaseRotation = KyRotationFromQuaternion(m_kBase.m_kRotate);
                m_kBase.m_kTranslate = m.IsTranslateValid() ? KyAdd(m_kAccum.m_kTranslate, m_kBaseRotation * m.m_kTranslate)
                                                            : m_kAccum.m_kTranslate;
            }
        }
        if (t0.IsTranslateValid()) t0.m_kTranslate = m_kBaseRotation * t0.m_kTranslate;
        result = KyQuatTransform::CombineComponents(m_kBase, t0);
    }
    // Parts without a valid result keep their last value.
    if (result.IsTranslateValid()) m_kAccum.m_kTranslate = result.m_kTranslate;
    if (result.IsRotateValid()) m_kAccum.m_kRotate = result.m_kRotate;
    if (result.IsScaleValid()) m_kAccum.m_fScale = result.m_fScale > 0.0f ? result.m_fScale : 0.0f;
    // Without a root object the running transform still advances and can be read through
    // GetAccumulated.
    if (m_pkAccumRoot != nullptr) {
        m_pkAccumRoot->SetScale(std::fabs(m_kAccum.m_fScale));
        m_pkAccumRoot->SetRotate(KyRotationFromQuaternion(m_kAccum.m_kRotate));
        m_pkAccumRoot->SetTranslate(m_kAccum.m_kTranslate);
    }
}
