// The game's assignment of lights to receivers.
#include "Application/Win32/lights/GameLightService.h"

TQLightService::TQLightService(ITQLightWorld* world)
    : m_world(world != nullptr ? world : &m_nothing) {
    (void)m_reserved;
}

int32_t TQLightService::OnTick() {
    if (m_addedLights.empty() && m_addedReceivers.empty()) return 1;
    if (m_autoUpdate) Update(true);
    ClearAdded();
    return 1;
}

void TQLightService::Update(bool incrementalAllowed) {
    const bool full = ComputeSortAxis() || !incrementalAllowed;
    bool walkAll = true;
    if (full) {
        SortRecords(m_lights);
        SortRecords(m_receivers);
        m_receiversNeedSort = false;
    } else if (m_addedLights.empty()) {
        walkAll = false;
        SortRecords(m_addedReceivers);
    } else {
        SortRecords(m_lights);
        if (!m_addedReceivers.empty()) {
            SortRecords(m_receivers);
            m_receiversNeedSort = false;
        }
    }
    if (walkAll && m_receiversNeedSort) {
        SortRecords(m_receivers);
        m_receiversNeedSort = false;
    }
    // A copy: a receiver added while the walk attaches must not move it.
    const std::vector<TQReceiverRecord*> walked = walkAll ? m_receivers : m_addedReceivers;
    Assign(walked);
}

void TQLightService::Assign(const std::vector<TQReceiverRecord*>& receivers) {
    // The lights wholly before a receiver are wholly before every later one:
    // the window only moves forward over the whole walk.
    size_t window = 0;
    const size_t lightCount = m_lights.size();
    for (TQReceiverRecord* receiver : receivers) {
        if (receiver == nullptr || receiver->node == nullptr) continue;
        if (receiver->entityId != 0 && !m_world->EntityExists(receiver->entityId)) continue;
        const float start = receiver->projection - receiver->radius;
        const float end = receiver->projection + receiver->radius;
        bool changed = false;
        for (size_t i = 0; i < window; ++i) changed |= Examine(*m_lights[i], *receiver);
        while (window < lightCount &&
               m_lights[window]->projection + m_lights[window]->radius < start) {
            changed |= Examine(*m_lights[window], *receiver);
            ++window;
        }
        size_t next = window;
        for (; next < lightCount && m_lights[next]->projection - m_lights[next]->radius < end;
             ++next) {
            TQLightRecord& light = *m_lights[next];
            if (light.IsForcedFor(receiver->entityId) || MayAffect(light, *receiver))
                changed |= Offer(light, *receiver);
            else if (light.light != nullptr)
                changed |= receiver->node->DetachEffect(light.light);
        }
        for (; next < lightCount; ++next) changed |= Examine(*m_lights[next], *receiver);
        changed |= Drain(m_pointCandidates, receiver->maxPoint, *receiver);
        changed |= Drain(m_spotCandidates, receiver->maxSpot, *receiver);
        changed |= Drain(m_directionalCandidates, receiver->maxDirectional, *receiver);
        if (changed) receiver->node->UpdateEffects();
    }
}

bool TQLightService::Examine(TQLightRecord& light, TQReceiverRecord& receiver) {
    if (light.IsForcedFor(receiver.entityId)) return Offer(light, receiver);
    return light.light != nullptr && receiver.node->DetachEffect(light.light);
}

bool TQLightService::Offer(TQLightRecord& light, TQReceiverRecord& receiver) {
    if (!AffectsReceiver(light, receiver)) return false;
    const TQLightCandidate candidate{light.light, ScoreLight(light, receiver), &light};
    switch (light.GetKind()) {
        case kLightAmbient:
            return Attach(receiver.node, light);
        case kLightPoint:
        case kLightShadowedPoint:
            m_pointCandidates.push(candidate);
            break;
        case kLightDirectional:
        case kLightShadowedDirectional:
            m_directionalCandidates.push(candidate);
            break;
        case kLightSpot:
        case kLightShadowedSpot:
            m_spotCandidates.push(candidate);
            break;
        default:
            break;
    }
    return false;
}

bool TQLightService::Drain(std::priority_queue<TQLightCandidate>& queue, uint32_t limit,
                           TQReceiverRecord& receiver) {
    bool changed = false;
    uint32_t count = 0;
    for (; !queue.empty(); queue.pop()) {
        const TQLightCandidate& candidate = queue.top();
        if (count < limit && candidate.weight > 0.0f &&
            AffectsReceiver(*candidate.record, receiver)) {
            changed |= Attach(receiver.node, *candidate.record);
            ++count;
        } else {
            changed |= receiver.node->DetachEffect(candidate.light);
        }
    }
    return changed;
}

bool TQLightService::Attach(KyNode* node, TQLightRecord& light) {
    return node->AttachEffect(light.light);
}

int32_t TQLightService::LightModeOf(TQLightRecord& light) {
    if (light.mode == 0) {
        if (m_world->ModelIncludes(light.entityId, kChannelLightModel))
            light.mode = 3;
        else if (m_world->ModelIncludes(light.entityId, kUnlitLightModel))
            light.mode = 2;
        else
            light.mode = 1;
    }
    return light.mode;
}

int32_t TQLightService::ChannelOf(TQReceiverRecord& receiver) {
    if (receiver.channel != -1) return receiver.channel;
    int32_t first = 0;
    int32_t second = 0;
    int32_t channel = 0;
    if (m_world->FindMarkerChannels(receiver.entityId, first, second))
        channel = second != 0 ? second : first;
    else if (!m_world->ReadInt(receiver.entityId, kLightChannelProperty, channel))
        channel = 0;
    receiver.channel = channel;
    return channel;
}

bool TQLightService::AffectsReceiver(TQLightRecord& light, TQReceiverRecord& receiver) {
    if (light.light == nullptr || !m_world->EntityExists(light.entityId)) return false;
    const int32_t mode = LightModeOf(light);
    const int32_t channel = ChannelOf(receiver);
    switch (mode) {
        case 3:
            return channel == 1 || channel == 5;
        case 2:
            return false;
        default:
            return channel == 0 || channel == 10 || channel == 11 || channel == 100;
    }
}

bool TQLightService::RegisterLightReceiver(tun::EntityID entity, const TQReceiverRecord& bounds) {
    if (!m_world->EntityExists(entity) || !m_world->ModelIncludes(entity, kReceiverModel))
        return false;
    KyNode* node = m_world->GetSceneGraph(entity);
    if (node == nullptr) return false;
    TQReceiverRecord record = bounds;
    record.entityId = entity;
    record.node = node;
    record.channel = -1;
    TQReceiverRecord* receiver = AddReceiver(record);
    for (TQLightRecord* light : m_lights)
        if (AffectsReceiver(*light, *receiver)) Attach(node, *light);
    bool casts = true;
    if (m_world->ReadBool(entity, kCastsShadowsProperty, casts) && !casts)
        m_world->ExcludeShadowCaster(node);
    bool receives = true;
    if (m_world->ReadBool(entity, kReceivesShadowsProperty, receives) && !receives)
        m_world->ExcludeShadowReceiver(node);
    node->UpdateEffects();
    return true;
}

bool TQLightService::RegisterLightReceiver(KyNode* root, const TQReceiverRecord& bounds) {
    if (root == nullptr) return false;
    TQReceiverRecord record = bounds;
    record.entityId = 0;
    record.node = root;
    record.channel = -1;
    TQReceiverRecord* receiver = AddReceiver(record);
    for (TQLightRecord* light : m_lights)
        if (AffectsReceiver(*light, *receiver)) Attach(root, *light);
    root->UpdateEffects();
    return true;
}

void TQLightService::LightNode(KyNode* node) {
    if (node == nullptr) return;
    TQReceiverRecord loose;
    TQReceiverRecord* receiver = FindReceiver(node);
    if (receiver == nullptr) receiver = &loose;
    for (TQLightRecord* light : m_lights)
        if (AffectsReceiver(*light, *receiver)) Attach(node, *light);
    node->UpdateEffects();
}
