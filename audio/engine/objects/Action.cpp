// Actions: their classes by kind, their bank items, and what each does when
// it runs.
//
// [SECTION] Base        creation, bank items, fades and delays
// [SECTION] Stop        stop, pause, resume
// [SECTION] Play
// [SECTION] Values      mute, pitch, volume, LFE, low-pass, game parameters
// [SECTION] Others      states, switches, state usage, break, trigger
// [SECTION] Bypass
// [SECTION] Seek
#include "audio/engine/objects/Action.h"

#include <algorithm>
#include <cmath>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/BankValues.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/Sound.h"
#include "tov/Math/Random.h"

namespace {

// Borrowed from whoever calls AuSetActionHost, and null until then. Without a host, plays, value
// changes, states, switches, triggers and bypasses end in AU_Fail once they need it, while stop,
// pause, resume, break and seek still reach the nodes and leave out the host's share.
IAuActionHost* g_actionHost = nullptr;

template <typename T>
CAuAction* MakeAction(uint32_t typeWord, AuUniqueID id) {
    return AuNew<T>(g_DefaultPoolId, typeWord, id);
}

// A value between base + min and base + max, rand-driven like the rest of
// the engine's draws; exactly base + min when min equals max.
float DrawAround(float base, float minOffset, float maxOffset) {
    // The early return also leaves tov::Rand alone, so a fixed value does not use up a draw.
    // Otherwise r runs from 0 to 1: base 100 with offsets -20 and 60 and r = 0.25 gives 100 - 20 +
    // 20 = 100.
    if (minOffset == maxOffset) return base + minOffset;
    const float r = static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
    return base + minOffset + r * (maxOffset - minOffset);
}

// Draws in float and rounds to the nearest whole number, halves away from zero: base 10 with
// offsets -2 and 3 and r = 0.5 gives 10.5, which becomes 11.
int32_t DrawRounded(int32_t base, int32_t minOffset, int32_t maxOffset) {
    return static_cast<int32_t>(std::lround(DrawAround(
        static_cast<float>(base), static_cast<float>(minOffset), static_cast<float>(maxOffset))));
}

// The node comes back with a reference that the caller must release, or null when the index has no
// such id. The cast relies on the AuIdxAudioNode table holding audio nodes.
CAuAudioNode* FindNode(AuUniqueID id) {
    return static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
}

// Runs the record on a node held for the call; AU_IDNotFound without one.
template <typename Fn>
AURESULT OnNode(AuUniqueID id, Fn&& fn) {
    CAuAudioNode* node = FindNode(id);
    if (node == nullptr) return AU_IDNotFound;
    // The reference taken by FindNode keeps the node alive even if fn makes it lose its other
    // owners. The result is stored first, because the node may be gone after Release.
    AURESULT result = fn(*node);
    node->Release();
    return result;
}

// The master bus and the master motion bus, in that order, each held for
// the call.
template <typename Fn>
void OnMasterBuses(Fn&& fn) {
    if (CAuAudioNode* bus = AuGetMasterBusAndAddRef()) {
        fn(*bus);
        bus->Release();
    }
    // The motion bus is reached through the host, so without one the walk ends after the master
    // bus.
    if (g_actionHost == nullptr) return;
    if (CAuAudioNode* motion = g_actionHost->GetMasterMotionBusAndAddRef()) {
        fn(*motion);
        motion->Release();
    }
}

// The master buses' walk and then the trees it misses, so that an action for
// every element reaches every playing instance.
template <typename Fn>
void OnEveryTop(Fn&& fn) {
    // AuForEachUnroutedTop leaves out both master buses, so fn does not run twice on them. It
    // takes a plain function pointer, so fn travels as the void pointer and the captureless lambda
    // casts it back; fn need only outlive this call.
    OnMasterBuses(fn);
    AuForEachUnroutedTop([](CAuAudioNode& top, void* data) { (*static_cast<Fn*>(data))(top); },
                         &fn);
}

bool IsListed(const AuArray<AuUniqueID>& list, AuUniqueID id) {
    for (AuUniqueID entry : list) {
        if (entry == id) return true;
    }
    return false;
}

AURESULT ReadActionItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size, bool) {
    return static_cast<CAuAction*>(object)->SetInitialValues(body, size);
}

bool ReadActionItemAgain(CAuIndexedObject* object, const uint8_t*, uint32_t) {
    return static_cast<CAuAction*>(object)->ReadsAgain();
}

// The class depends on the type word, which follows the id in the body. An
// item too short to name it, or of a kind banks never hold, makes nothing.
CAuIndexedObject* CreateActionForItem(const uint8_t* body, uint32_t size) {
    // This cursor is local and just peeks at the first two words. SetInitialValues later starts
    // again at the beginning of the same body and reads the id and type word once more.
    AuItemCursor cursor(body, size);
    uint32_t id = 0;
    uint32_t typeWord = 0;
    if (!cursor.Read(id) || !cursor.Read(typeWord)) return nullptr;
    return CAuAction::Create(typeWord, id);
}

}  // namespace

void AuSetActionHost(IAuActionHost* host) {
    g_actionHost = host;
}

IAuActionHost* AuGetActionHost() {
    return g_actionHost;
}

// ---------------------------------------------------------------- [SECTION] Base

CAuAction* CAuAction::Create(uint32_t typeWord, AuUniqueID id) {
    CAuAction* action = nullptr;
    // The mask leaves just the kind, so the scope and object bits of the type word do not
    // influence which class is made. An unknown kind returns before anything is allocated.
    switch (static_cast<AuActionType>(typeWord & AuActionKindMask)) {
        case AuActionType_Stop:
        case AuActionType_Pause:
        case AuActionType_Resume:
            action = MakeAction<CAuActionStop>(typeWord, id);
            break;
        case AuActionType_Play:
            action = MakeAction<CAuActionPlay>(typeWord, id);
            break;
        case AuActionType_Mute:
        case AuActionType_Unmute:
        case AuActionType_SetPitch:
        case AuActionType_ResetPitch:
        case AuActionType_SetVolume:
        case AuActionType_ResetVolume:
        case AuActionType_SetLFE:
        case AuActionType_ResetLFE:
        case AuActionType_SetLPF:
        case AuActionType_ResetLPF:
        case AuActionType_SetGameParameter:
        case AuActionType_ResetGameParameter:
            action = MakeAction<CAuActionValue>(typeWord, id);
            break;
        case AuActionType_SetState:
        case AuActionType_SetSwitch:
            action = MakeAction<CAuActionGroupValue>(typeWord, id);
            break;
        case AuActionType_UseState:
        case AuActionType_UnuseState:
        case AuActionType_Break:
        case AuActionType_Trigger:
            action = MakeAction<CAuActionPlain>(typeWord, id);
            break;
        case AuActionType_BypassFX:
        case AuActionType_ResetBypassFX:
            action = MakeAction<CAuActionBypassFX>(typeWord, id);
            break;
        case AuActionType_Seek:
            action = MakeAction<CAuActionSeek>(typeWord, id);
            break;
        default:
            return nullptr;
    }
    if (action == nullptr) return nullptr;
    // This reference is the caller's. It is taken before the action enters the index, where others
    // can find it by id.
    action->AddRef();
    // An action with id 0 stays out of the index and can be reached just through the pointer
    // returned here.
    if (id != 0) g_pIndex->Insert(action);
    return action;
}

// The low 24 bits of m_type hold the kind and the scope. The bits above them are the engine's own:
// the top byte of the type word is dropped, and the five curve bits start as 4 until a fade is
// read.
CAuAction::CAuAction(uint32_t typeWord, AuUniqueID id)
    : CAuIndexedObject(id, AuIdxAction),
      m_type((typeWord & 0x00FFFFFF) | (4u << AuActionCurveShift)) {}

CAuAction::~CAuAction() {
    if (m_random != nullptr) AuDelete(g_DefaultPoolId, m_random);
}

// Made on first need, so an action with neither delay nor fade carries no randomizer and both
// getters return 0 for it. Null without memory, which callers turn into AU_Fail.
AuActionRandomizer* CAuAction::EnsureRandomizer() {
    if (m_random == nullptr) m_random = AuNew<AuActionRandomizer>(g_DefaultPoolId);
    return m_random;
}

// Reads the part shared by all kinds: id, type word, target, three delay words and a flag, then
// hands the cursor to the class's SetActionParams for the rest. It can run again on the same
// action when ReadsAgain allows it, so it must replace earlier values rather than add to them.
AURESULT CAuAction::SetInitialValues(const uint8_t* body, uint32_t size) {
    AuItemCursor cursor(body, size);
    uint32_t id = 0;
    uint32_t typeWord = 0;
    uint32_t target = 0;
    uint32_t delay[3] = {};
    if (!cursor.Read(id) || !cursor.Read(typeWord) || !cursor.Read(target) ||
        !cursor.Read(delay[0]) || !cursor.Read(delay[1]) || !cursor.Read(delay[2])) {
        return AU_BankReadShort;
    }
    SetType(typeWord);
    m_targetId = target;

    // Bank delays are in milliseconds and are kept in samples: at 48000 Hz this is 48, so a delay
    // of 100 becomes 4800.
    uint32_t samplesPerMs = CAuLowerEngine::GetSampleRate() / 1000;
    if (samplesPerMs == 0) samplesPerMs = 48;  // read before the lower engine runs
    // An existing randomizer is written even when all three words are zero; otherwise an item read
    // again without a delay would keep the delay of the earlier read.
    if (delay[0] != 0 || delay[1] != 0 || delay[2] != 0 || m_random != nullptr) {
        if (EnsureRandomizer() == nullptr) return AU_Fail;
        m_random->delay = static_cast<int32_t>(delay[0] * samplesPerMs);
        // Offsets may be negative though they are read as unsigned words; the product wraps and
        // the cast brings the sign back. At 48 samples per millisecond, -5 is stored as
        // 0xFFFFFFFB, becomes 0xFFFFFF10 and ends as -240.
        m_random->delayMinOffset = static_cast<int32_t>(delay[1] * samplesPerMs);
        m_random->delayMaxOffset = static_cast<int32_t>(delay[2] * samplesPerMs);
    }

    uint32_t hasParams = 0;
    if (!cursor.Read(hasParams)) return AU_BankReadShort;
    // Success without AuActionParamsRead: an item that carries no parameters leaves the action
    // open to a later, fuller item, see ReadsAgain.
    if (hasParams == 0) return AU_Success;
    AURESULT result = SetActionParams(cursor);
    // Set after the class's part was read in full, so a failed read does not count as done.
    if (result == AU_Success) m_type |= AuActionParamsRead;
    return result;
}

// True for a play on one target for one object whose parameters have not been read yet. The
// comparison covers all low 24 bits, so any other scope or extra bit there makes it false.
bool CAuAction::ReadsAgain() const {
    return (m_type & 0x00FFFFFF) ==
               (AuActionType_Play | AuActionScopeTarget | AuActionForObjectBit) &&
           (m_type & AuActionParamsRead) == 0;
}

// Reads three words of fade time in milliseconds and one curve byte. Unlike the delay, the fade is
// not turned into samples.
AURESULT CAuAction::ReadFade(AuItemCursor& cursor) {
    uint32_t fade[3] = {};
    uint8_t curve = 0;
    if (!cursor.Read(fade[0]) || !cursor.Read(fade[1]) || !cursor.Read(fade[2]) ||
        !cursor.Read(curve)) {
        return AU_BankReadShort;
    }
    // Clears the five curve bits before putting in the new ones, so the old curve does not mix
    // with it. The upper three bits of the byte are dropped: 0x24 is kept as 4.
    m_type = (m_type & ~(0x1Fu << AuActionCurveShift)) |
             ((static_cast<uint32_t>(curve) & 0x1F) << AuActionCurveShift);
    // The randomizer may already exist because of the delay or an earlier read; zero fades are
    // then written too, so that no old fade stays behind.
    if (fade[0] != 0 || fade[1] != 0 || fade[2] != 0 || m_random != nullptr) {
        if (EnsureRandomizer() == nullptr) return AU_Fail;
        m_random->fadeMs = static_cast<int32_t>(fade[0]);
        m_random->fadeMinOffset = static_cast<int32_t>(fade[1]);
        m_random->fadeMaxOffset = static_cast<int32_t>(fade[2]);
    }
    return AU_Success;
}

// Draws anew at each call, so two calls may differ. A caller that needs one fade for several nodes
// must call once and keep the result, as the Execute methods do with their records.
int32_t CAuAction::GetFadeTime() const {
    if (m_random == nullptr) return 0;
    return DrawRounded(m_random->fadeMs, m_random->fadeMinOffset, m_random->fadeMaxOffset);
}

// In samples, since SetInitialValues has already converted the three values; drawn anew at each
// call like the fade.
int32_t CAuAction::GetDelay() const {
    if (m_random == nullptr) return 0;
    return DrawRounded(m_random->delay, m_random->delayMinOffset, m_random->delayMaxOffset);
}

CAuActiveAction::~CAuActiveAction() {
    m_exceptions.Term();
}

// Adding an id that is already listed succeeds and changes nothing, so the list holds no
// duplicates.
AURESULT CAuActiveAction::AddException(AuUniqueID id) {
    if (IsListed(m_exceptions, id)) return AU_Success;
    // The pool is chosen while the array has no memory yet, which must happen before the first
    // entry is added.
    if (m_exceptions.Reserved() == 0) m_exceptions.SetPool(g_DefaultPoolId);
    AuUniqueID* slot = m_exceptions.AddLast(8);
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = id;
    return AU_Success;
}

// Stopping at the first match is enough, because AddException keeps ids unique. An id that is not
// listed is ignored.
void CAuActiveAction::RemoveException(AuUniqueID id) {
    for (uint32_t i = 0; i < m_exceptions.Length(); ++i) {
        if (m_exceptions[i] == id) {
            m_exceptions.RemoveAt(i);
            return;
        }
    }
}

AURESULT CAuActiveAction::SetExceptParams(AuItemCursor& cursor) {
    uint32_t count = 0;
    // The count comes from the bank, so it is held against the bytes that are left before the loop
    // uses it: with 10 bytes left, at most 2 ids are accepted. This is also why the reads in the
    // loop need no check.
    if (!cursor.Read(count) || count > cursor.Left() / sizeof(AuUniqueID)) return AU_BankReadShort;
    // A second read replaces the exceptions instead of adding to them.
    ClearExceptions();
    for (uint32_t i = 0; i < count; ++i) {
        AuUniqueID id = 0;
        (void)cursor.Read(id);
        AURESULT result = AddException(id);
        if (result != AU_Success) return result;
    }
    return AU_Success;
}

void AuInstallActionReader() {
    // Static, because the bank manager is given its address and reads items after this function
    // has returned.
    static const AuBankItemReader reader{AuIdxAction,         nullptr, ReadActionItem,
                                         ReadActionItemAgain, false,   CreateActionForItem};
    CAuBankMgr::SetItemReader(AuBankItem_Action, &reader);
}

// ---------------------------------------------------------------- [SECTION] Stop

AURESULT CAuActionStop::SetActionParams(AuItemCursor& cursor) {
    AURESULT result = ReadFade(cursor);
    if (result != AU_Success) return result;
    // A stop item has no flag of its own and keeps 1; pause and resume read theirs from the bank.
    uint32_t flag = 1;
    if (Kind() != AuActionType_Stop && !cursor.Read(flag)) return AU_BankReadShort;
    // Either way 16 bytes go by before the exception list: 16 skipped for a stop, or the 4 of the
    // flag and 12 skipped for the others.
    if (!cursor.Skip(Kind() == AuActionType_Stop ? 16 : 12)) return AU_BankReadShort;
    m_flag = flag != 0;
    return SetExceptParams(cursor);
}

AURESULT CAuActionStop::Execute(const AuActionContext& context) {
    AuActionRecord record;
    record.kind = Kind() == AuActionType_Stop    ? AuActionStop
                  : Kind() == AuActionType_Pause ? AuActionPause
                                                 : AuActionResume;
    record.gameObject = context.gameObject;
    // Drawn once into the record, so all nodes this run reaches share the same fade time.
    record.transitionTime = GetFadeTime();
    record.transitionCurve = FadeCurve();
    record.flag = m_flag;
    record.targetID = m_targetId;
    IAuActionHost* host = g_actionHost;
    const AuGameObjectID object = context.gameObject;

    switch (Scope()) {
        case AuActionScopeTarget: {
            // A stop for every object first drops what is still to run on
            // the target, so nothing starts after the stop.
            if (host != nullptr && (m_type & 0xFF) == AuActionScopeTarget &&
                record.kind == AuActionStop) {
                host->StopPausedActionsOfNode(m_targetId);
                host->StopPendingActionsOfNode(m_targetId);
            }
            AURESULT result =
                OnNode(m_targetId, [&](CAuAudioNode& node) { return node.ExecuteAction(record); });
            // An unknown target ends here, before the host's pending actions are touched. Any
            // other result, even a failure of the node, still goes on to them and is returned
            // afterwards.
            if (result == AU_IDNotFound || host == nullptr) return result;
            if (record.kind == AuActionStop) host->StopPendingActions(m_targetId, object);
            if (record.kind == AuActionPause) host->PausePendingActions(m_targetId, object, m_flag);
            if (record.kind == AuActionResume)
                host->ResumePausedActions(m_targetId, object, m_flag);
            return result;
        }
        case AuActionScopeAll:
            if (host != nullptr) host->ActOnDynamicSequences(record);
            // The results of the single tops are not gathered; this scope reports AU_Success
            // whatever they return.
            OnEveryTop([&](CAuAudioNode& top) { top.ExecuteAction(record); });
            if (host == nullptr) return AU_Success;
            if (record.kind == AuActionStop) host->StopPendingActions(m_targetId, object);
            if (record.kind == AuActionPause) host->PausePendingActions(m_targetId, object, m_flag);
            if (record.kind == AuActionResume)
                host->ResumePausedActions(m_targetId, object, m_flag);
            return AU_Success;
        case AuActionScopeAllExcept: {
            // The record borrows this action's list instead of copying it, so the exceptions must
            // not change until the walk and the host calls below are over.
            record.exceptions = m_exceptions.begin();
            record.exceptionCount = m_exceptions.Length();
            OnEveryTop([&](CAuAudioNode& top) { top.ExecuteActionExcept(record); });
            if (host == nullptr) return AU_Success;
            const uint32_t count = m_exceptions.Length();
            if (record.kind == AuActionStop)
                host->StopPendingActionsExcept(object, m_exceptions.begin(), count);
            if (record.kind == AuActionPause)
                host->PausePendingActionsExcept(object, m_exceptions.begin(), count, m_flag);
            if (record.kind == AuActionResume)
                host->ResumePausedActionsExcept(object, m_exceptions.begin(), count, m_flag);
            return AU_Success;
        }
        default:
            return AU_Success;
    }
}

// ---------------------------------------------------------------- [SECTION] Play

AURESULT CAuActionPlay::SetActionParams(AuItemCursor& cursor) {
    AURESULT result = ReadFade(cursor);
    if (result != AU_Success) return result;
    uint32_t exceptions = 0;
    // A play does not use its exceptions but must step over them to reach the bank id. The count
    // is checked against the bytes left first, which also keeps the multiplication from
    // overflowing.
    if (!cursor.Skip(16) || !cursor.Read(exceptions) ||
        exceptions > cursor.Left() / sizeof(AuUniqueID) ||
        !cursor.Skip(exceptions * static_cast<uint32_t>(sizeof(AuUniqueID))) ||
        !cursor.Read(m_bankId)) {
        return AU_BankReadShort;
    }
    return AU_Success;
}

AURESULT CAuActionPlay::Execute(const AuActionContext& context) {
    AuActionPlayRequest request;
    request.gameObject = context.gameObject;
    request.playingID = context.playingID;
    for (uint32_t i = 0; i < 3; ++i) request.playParams[i] = context.playParams[i];
    request.sampleOffset = context.sampleOffset;
    request.fadeInMs = GetFadeTime();
    request.fadeInCurve = FadeCurve();
    request.bankId = m_bankId;
    request.externalSources = context.externalSources;
    // The target is looked up before the host is asked: a missing node gives AU_IDNotFound, and a
    // found node without a host gives AU_Fail. The request lives on this stack frame and is valid
    // just during the call.
    return OnNode(m_targetId, [&](CAuAudioNode& node) {
        return g_actionHost != nullptr ? g_actionHost->Play(node, request) : AU_Fail;
    });
}

// ---------------------------------------------------------------- [SECTION] Values

AURESULT CAuActionValue::SetActionParams(AuItemCursor& cursor) {
    AURESULT result = ReadFade(cursor);
    if (result != AU_Success) return result;
    if (Kind() == AuActionType_Mute || Kind() == AuActionType_Unmute) {
        // These 16 bytes stand where the other kinds keep the meaning, the value and its two
        // offsets, so the exception list starts at the same place for all.
        if (!cursor.Skip(16)) return AU_BankReadShort;
    } else {
        uint32_t meaning = 0;
        if (!cursor.Read(meaning) || !cursor.Read(m_value) || !cursor.Read(m_minOffset) ||
            !cursor.Read(m_maxOffset)) {
            return AU_BankReadShort;
        }
        m_meaning = static_cast<AuValueMeaning>(meaning);
        // DrawAround would carry a NaN or an infinity from the bank through to the host, so the
        // value and both offsets pass through Finite before they are kept.
        m_value = AuBankValue::Finite(m_value);
        m_minOffset = AuBankValue::Finite(m_minOffset);
        m_maxOffset = AuBankValue::Finite(m_maxOffset);
    }
    return SetExceptParams(cursor);
}

float CAuActionValue::DrawValue() const {
    return DrawAround(m_value, m_minOffset, m_maxOffset);
}

// The game parameter kinds are told apart by name before the bit test. For the remaining kinds,
// bit 12 of the kind marks a reset.
bool CAuActionValue::IsReset() const {
    if (Kind() == AuActionType_SetGameParameter) return false;
    if (Kind() == AuActionType_ResetGameParameter) return true;
    return ((Kind() >> 12) & 1) != 0;
}

AURESULT CAuActionValue::Execute(const AuActionContext& context) {
    IAuActionHost* host = g_actionHost;
    // This check also covers ExecuteGameParameter and ResetListed, which use g_actionHost without
    // testing it. Call them from here, or test the host first.
    if (host == nullptr) return AU_Fail;
    if (Kind() == AuActionType_SetGameParameter || Kind() == AuActionType_ResetGameParameter)
        return ExecuteGameParameter(context);

    AuActionValueChange change;
    change.kind = Kind();
    change.meaning = m_meaning;
    change.fadeMs = GetFadeTime();
    change.curve = FadeCurve();
    // Twelve bits keep the object bit together with the scope, so each scope appears below once
    // with the bit and once without.
    const uint32_t scope = m_type & 0xFFF;
    if (!IsReset()) {
        // Setting a value works on a single target. Other scopes do nothing and still report
        // success.
        if (scope != AuActionScopeTarget && scope != (AuActionScopeTarget | AuActionForObjectBit))
            return AU_Success;
        change.value = DrawValue();
        if (scope & AuActionForObjectBit) change.gameObject = context.gameObject;
        return OnNode(m_targetId, [&](CAuAudioNode& node) {
            host->SetNodeValue(node, change);
            return AU_Success;
        });
    }
    // An object's reset goes back to no offset at all.
    change.meaning = AuValueMeaning_Default;
    switch (scope) {
        case AuActionScopeTarget:
            return OnNode(m_targetId, [&](CAuAudioNode& node) {
                host->ResetNodeValue(node, change);
                return AU_Success;
            });
        case AuActionScopeTarget | AuActionForObjectBit:
            change.gameObject = context.gameObject;
            return OnNode(m_targetId, [&](CAuAudioNode& node) {
                host->ResetNodeValue(node, change);
                return AU_Success;
            });
        case AuActionScopeAll:
            ResetListed(change, AU_INVALID_GAME_OBJECT, false);
            return AU_Success;
        case AuActionScopeAll | AuActionForObjectBit:
            ResetListed(change, context.gameObject, false);
            return AU_Success;
        case AuActionScopeAllExcept:
            ResetListed(change, AU_INVALID_GAME_OBJECT, true);
            return AU_Success;
        case AuActionScopeAllExcept | AuActionForObjectBit:
            ResetListed(change, context.gameObject, true);
            return AU_Success;
        default:
            return AU_Success;
    }
}

// Resets the nodes the host lists as modified for `object`, rather than walking the node trees.
// `change` is a copy, so filling in its object leaves the caller's alone.
void CAuActionValue::ResetListed(AuActionValueChange change, AuGameObjectID object,
                                 bool skipExcepted) {
    AuArray<AuUniqueID> nodes;
    nodes.SetPool(g_DefaultPoolId);
    // The ids are gathered in a local array first, so a reset that alters the host's own records
    // cannot disturb the loop.
    g_actionHost->GetModifiedNodes(object, nodes);
    change.gameObject = object;
    for (AuUniqueID id : nodes) {
        if (skipExcepted && IsListed(m_exceptions, id)) continue;
        CAuAudioNode* node = FindNode(id);
        // A listed id may no longer have a node; it is passed over and the rest are still reset.
        if (node == nullptr) continue;
        if (object == AU_INVALID_GAME_OBJECT) {
            g_actionHost->ResetNodeValueAllObjects(*node, change);
        } else {
            g_actionHost->ResetNodeValue(*node, change);
        }
        node->Release();
    }
}

// The target id names a game parameter here, not a node, so nothing is looked up and an unknown id
// is not reported by this method.
AURESULT CAuActionValue::ExecuteGameParameter(const AuActionContext& context) {
    const uint32_t scope = m_type & 0xFFF;
    if (scope != AuActionScopeTarget && scope != (AuActionScopeTarget | AuActionForObjectBit))
        return AU_Success;
    const AuGameObjectID object =
        (scope & AuActionForObjectBit) != 0 ? context.gameObject : AU_INVALID_GAME_OBJECT;
    if (Kind() == AuActionType_SetGameParameter) {
        g_actionHost->SetGameParameter(m_targetId, DrawValue(), object, GetFadeTime(), FadeCurve(),
                                       m_meaning);
    } else {
        g_actionHost->ResetGameParameter(m_targetId, object, GetFadeTime(), FadeCurve());
    }
    return AU_Success;
}

// ---------------------------------------------------------------- [SECTION] Others

AURESULT CAuActionGroupValue::SetActionParams(AuItemCursor& cursor) {
    if (!cursor.Read(m_group) || !cursor.Read(m_value)) return AU_BankReadShort;
    return AU_Success;
}

AURESULT CAuActionGroupValue::Execute(const AuActionContext& context) {
    if (g_actionHost == nullptr) return AU_Fail;
    // A state goes to the host without an object, while a switch is set for the object the action
    // runs on.
    if (Kind() == AuActionType_SetState) {
        g_actionHost->SetState(m_group, m_value);
    } else {
        g_actionHost->SetSwitch(m_group, m_value, context.gameObject);
    }
    return AU_Success;
}

AURESULT CAuActionPlain::SetActionParams(AuItemCursor&) {
    return AU_Success;
}

AURESULT CAuActionPlain::Execute(const AuActionContext& context) {
    IAuActionHost* host = g_actionHost;
    switch (Kind()) {
        case AuActionType_UseState:
        case AuActionType_UnuseState:
            return OnNode(m_targetId, [&](CAuAudioNode& node) {
                if (host == nullptr) return AU_Fail;
                // True just for a UseState with the plain target scope; an UnuseState, or a
                // UseState with other scope bits, passes false.
                host->SetStateUsage(
                    node, (m_type & 0x00FFFFFF) == (AuActionType_UseState | AuActionScopeTarget));
                return AU_Success;
            });
        case AuActionType_Break: {
            AuActionRecord record;
            record.kind = AuActionBreak;
            record.gameObject = context.gameObject;
            record.targetID = m_targetId;
            AURESULT result =
                OnNode(m_targetId, [&](CAuAudioNode& node) { return node.ExecuteAction(record); });
            // Waiting plays are dropped after the node has accepted the break. A stop is broader:
            // it goes on to the pending actions after any result but AU_IDNotFound.
            if (result == AU_Success && host != nullptr)
                host->StopPendingPlayActions(m_targetId, context.gameObject);
            return result;
        }
        case AuActionType_Trigger:
            if (host == nullptr) return AU_Fail;
            host->PostTrigger(m_targetId, context.gameObject);
            return AU_Success;
        default:
            return AU_Success;
    }
}

// ---------------------------------------------------------------- [SECTION] Bypass

AURESULT CAuActionBypassFX::SetActionParams(AuItemCursor& cursor) {
    uint8_t bypass = 0;
    if (!cursor.Read(bypass) || !cursor.Read(m_mask)) return AU_BankReadShort;
    m_bypass = bypass != 0;
    return SetExceptParams(cursor);
}

AURESULT CAuActionBypassFX::Execute(const AuActionContext& context) {
    IAuActionHost* host = g_actionHost;
    if (host == nullptr) return AU_Fail;
    const uint32_t scope = m_type & 0xFFF;
    const bool forObject = (scope & AuActionForObjectBit) != 0;
    const AuGameObjectID object = forObject ? context.gameObject : AU_INVALID_GAME_OBJECT;
    if (Kind() == AuActionType_BypassFX) {
        if ((scope & ~AuActionForObjectBit) != AuActionScopeTarget) return AU_Success;
        // The host gets the mask next to the value, so a bit to clear can be told from one this
        // action does not cover. With mask 0x5, bypassing sends value 0x5 and lifting it sends 0,
        // both under mask 0x5.
        const uint32_t value = m_bypass ? m_mask : 0;
        return OnNode(m_targetId, [&](CAuAudioNode& node) {
            host->SetBypass(node, value, m_mask, object);
            return AU_Success;
        });
    }
    if ((scope & ~AuActionForObjectBit) == AuActionScopeTarget) {
        return OnNode(m_targetId, [&](CAuAudioNode& node) {
            host->ResetBypass(node, m_mask, object);
            return AU_Success;
        });
    }
    const bool skipExcepted = (scope & ~AuActionForObjectBit) == AuActionScopeAllExcept;
    // Just "all" and "all except" go on to the list of modified nodes; an unknown scope ends here
    // with success.
    if (!skipExcepted && (scope & ~AuActionForObjectBit) != AuActionScopeAll) return AU_Success;
    AuArray<AuUniqueID> nodes;
    nodes.SetPool(g_DefaultPoolId);
    host->GetModifiedNodes(object, nodes);
    for (AuUniqueID id : nodes) {
        if (skipExcepted && IsListed(m_exceptions, id)) continue;
        CAuAudioNode* node = FindNode(id);
        if (node == nullptr) continue;
        host->ResetBypass(*node, m_mask, object);
        node->Release();
    }
    return AU_Success;
}

// ---------------------------------------------------------------- [SECTION] Seek

AURESULT CAuActionSeek::SetActionParams(AuItemCursor& cursor) {
    uint8_t relative = 0;
    uint8_t snap = 0;
    // The layout differs from the other kinds: a byte, three values and another byte, with no fade
    // in front. The exception list follows directly.
    if (!cursor.Read(relative) || !cursor.Read(m_value) || !cursor.Read(m_minOffset) ||
        !cursor.Read(m_maxOffset) || !cursor.Read(snap)) {
        return AU_BankReadShort;
    }
    m_relative = relative != 0;
    m_snapToMarker = snap != 0;
    m_value = AuBankValue::Finite(m_value);
    m_minOffset = AuBankValue::Finite(m_minOffset);
    m_maxOffset = AuBankValue::Finite(m_maxOffset);
    return SetExceptParams(cursor);
}

AURESULT CAuActionSeek::Execute(const AuActionContext& context) {
    AuActionRecord record;
    record.kind = AuActionSeek;
    record.gameObject = context.gameObject;
    record.targetID = m_targetId;
    // A relative seek keeps its fraction. An absolute one is cut toward zero, 1500.7 becoming
    // 1500, and is clamped first because converting a float outside the int range is undefined.
    const float value = DrawAround(m_value, m_minOffset, m_maxOffset);
    // An absolute seek is a whole number of milliseconds (that an int holds).
    record.seekValue =
        m_relative ? value
                   : static_cast<float>(static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f)));
    record.seekRelative = m_relative;
    record.snapToMarker = m_snapToMarker;
    switch (m_type & AuActionScopeMask) {
        case AuActionScopeTarget:
            return OnNode(m_targetId,
                          [&](CAuAudioNode& node) { return node.ExecuteAction(record); });
        case AuActionScopeAll:
            // A seek for everything goes down from the master bus alone; unlike a stop, it does
            // not visit the motion bus or the unrouted trees.
            if (CAuAudioNode* bus = AuGetMasterBusAndAddRef()) {
                bus->ExecuteAction(record);
                bus->Release();
            }
            return AU_Success;
        case AuActionScopeAllExcept:
            record.exceptions = m_exceptions.begin();
            record.exceptionCount = m_exceptions.Length();
            if (CAuAudioNode* bus = AuGetMasterBusAndAddRef()) {
                bus->ExecuteActionExcept(record);
                bus->Release();
            }
            return AU_Success;
        default:
            return AU_Success;
    }
}

// ---------------------------------------------------------------- [SECTION] Unrouted trees

void AuForEachUnroutedTop(AuNodeVisit visit, void* data) {
    // Bus hierarchies and node trees are shallow; a longer way up is a loop
    // in bad bank data.
    constexpr uint32_t kMaxDepth = 64;
    // Both are held until the end, so the comparisons below are made against living nodes. Either
    // may be null.
    CAuAudioNode* masters[2] = {AuGetMasterBusAndAddRef(),
                                g_actionHost != nullptr
                                    ? g_actionHost->GetMasterMotionBusAndAddRef()
                                    : nullptr};
    AuArray<CAuAudioNode*> tops;
    tops.SetPool(g_DefaultPoolId);
    // Starts from what is playing, so a tree without a playing instance is not visited.
    for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
         each = each->nextInEngine) {
        CAuAudioNode* top = each->Node();
        for (uint32_t depth = 0; top != nullptr && depth < kMaxDepth; ++depth) {
            // A node's own output bus goes before its parent, so the climb follows the routing
            // where there is one and the node tree elsewhere.
            CAuAudioNode* above = top->OutputBus() != nullptr ? top->OutputBus() : top->Parent();
            if (above == nullptr) break;
            top = above;
        }
        // Trees that end at a master bus are left to OnMasterBuses.
        if (top == nullptr || top == masters[0] || top == masters[1]) continue;
        bool listed = false;
        // Several instances often share a top; listing it once keeps the visit from acting on the
        // same tree twice.
        for (CAuAudioNode* known : tops) listed = listed || known == top;
        if (listed) continue;
        CAuAudioNode** slot = tops.AddLast(4);
        // Without memory the search stops, but the tops found so far are still visited and
        // released.
        if (slot == nullptr) break;
        top->AddRef();
        *slot = top;
    }
    // The visits wait until the walk over the instances is over, because a visit such as a stop
    // may change that list. The reference taken for each top keeps it alive until its own turn has
    // passed.
    for (CAuAudioNode* top : tops) {
        visit(*top, data);
        top->Release();
    }
    tops.Term();
    for (CAuAudioNode* master : masters) {
        if (master != nullptr) master->Release();
    }
}

