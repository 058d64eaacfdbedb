// Basic types of the sound engine: result codes, ids and the pool id.
#pragma once

#include <cstdint>

// Every operation of the sound engine answers with one of these.
enum AURESULT : int32_t {
    AU_NotImplemented = 0,
    AU_Success = 1,
    AU_Fail = 2,
    AU_PartialSuccess = 3,  // also a play request refused by the memory check or a limit
    AU_NotCompatible = 4,   // also a child of a kind a container does not accept
    AU_AlreadyConnected = 5,
    AU_InvalidFile = 7,
    AU_MaxReached = 9,
    AU_InvalidID = 14,
    AU_IDNotFound = 15,
    AU_StateObjectNotLoaded = 16,
    AU_NoMoreData = 17,
    AU_UnknownStateGroup = 20,
    AU_ChildAlreadyHasAParent = 21,
    AU_CannotAddItselfAsAChild = 23,
    AU_TransitionUserListFull = 27,
    AU_TransitionUserAlreadyAttached = 28,
    AU_TransitionUserUnknown = 29,
    AU_InvalidParameter = 31,
    AU_ElementAlreadyInList = 35,
    AU_PathNotFound = 36,
    AU_PathNoVertices = 37,
    AU_PathNotRunning = 38,
    AU_PathNotPaused = 39,
    AU_PathNodeAlreadyInList = 40,
    AU_PathNodeNotInList = 41,
    AU_DataNeeded = 43,  // also: input used up
    AU_DataReady = 45,   // also: output buffer full
    AU_NoDataReady = 46,
    AU_InsufficientMemory = 52,
    AU_BankReadShort = 56,
    AU_DuplicateSwitchValue = 57,
    AU_FormatNotReady = 63,
    AU_WrongBankVersion = 64,
    AU_FormatRefused = 68,
    AU_BankAlreadyLoaded = 69,
    AU_MemMgrNotInitialized = 74,
    AU_StreamMgrNotInitialized = 75,
    AU_SSEInstructionsNotSupported = 76,
    AU_VoiceLimitReached = 80,
};

using AuUniqueID = uint32_t;      // 32-bit FNV-1 of a lower-cased name
using AuPlayingID = uint32_t;     // 0 is no playing id
using AuGameObjectID = uint32_t;  // 0xFFFFFFFF is every object
using AuBankID = uint32_t;        // the AuUniqueID of the bank's file name without extension
using AuPluginID = uint32_t;      // (plug-in id << 16) + (company id << 4) + type
using AuMemPoolId = int32_t;      // -1 is no pool
using AuChannelMask = uint32_t;

constexpr AuMemPoolId AU_INVALID_POOL_ID = -1;

// What a game sync is: a switch group or a state group.
enum AuGroupType : uint32_t {
    AuGroupType_Switch = 0,
    AuGroupType_State = 1,
};
constexpr AuGameObjectID AU_INVALID_GAME_OBJECT = 0xFFFFFFFF;

// Frames of one audio buffer at the output rate.
constexpr uint16_t AU_NUM_SAMPLES_PER_FRAME = 256;
