// The answers of the input system's operations. Every operation that can
// fail answers one and the object that failed keeps it as its last error;
// queries never fail (an index out of range answers 0 or false).
#pragma once

#include <cstdint>

using KyInputResult = int32_t;

inline constexpr KyInputResult kKyInputSuccess = 0;
inline constexpr KyInputResult kKyInputBindingEvaluationFailed = static_cast<KyInputResult>(0x80000000);
inline constexpr KyInputResult kKyInputNotInBase = static_cast<KyInputResult>(0x80000001);
// An invalid argument, or the back end is not initialised.
inline constexpr KyInputResult kKyInputInvalidArgument = static_cast<KyInputResult>(0x80000002);
// Creating the back end or enumerating the devices failed.
inline constexpr KyInputResult kKyInputBackEndFailed = static_cast<KyInputResult>(0x80000003);
// A kind other than 1-3, a device without a hardware interface, a failed pad read.
inline constexpr KyInputResult kKyInputBadDevice = static_cast<KyInputResult>(0x80000004);
inline constexpr KyInputResult kKyInputNoDeviceOfKind = static_cast<KyInputResult>(0x80000005);
// The device must be acquired again.
inline constexpr KyInputResult kKyInputDeviceLost = static_cast<KyInputResult>(0x80000006);
inline constexpr KyInputResult kKyInputDeviceCreationFailed = static_cast<KyInputResult>(0x80000007);
// Data format, cooperative level or buffer size.
inline constexpr KyInputResult kKyInputDeviceSetupFailed = static_cast<KyInputResult>(0x80000008);
inline constexpr KyInputResult kKyInputReadFailed = static_cast<KyInputResult>(0x80000009);
inline constexpr KyInputResult kKyInputPadUnplugged = static_cast<KyInputResult>(0x8000000A);
inline constexpr KyInputResult kKyInputNoFreePadSlot = static_cast<KyInputResult>(0x8000000B);
inline constexpr KyInputResult kKyInputBindingFormatFailed = static_cast<KyInputResult>(0x8000000C);
inline constexpr KyInputResult kKyInputOutOfMemory = static_cast<KyInputResult>(0x8000000D);
inline constexpr KyInputResult kKyInputNoBindingMap = static_cast<KyInputResult>(0x8000000F);
inline constexpr KyInputResult kKyInputPadBindingFailed = static_cast<KyInputResult>(0x80000011);
inline constexpr KyInputResult kKyInputKeyboardBindingFailed = static_cast<KyInputResult>(0x80000012);
inline constexpr KyInputResult kKyInputMouseBindingFailed = static_cast<KyInputResult>(0x80000013);
inline constexpr KyInputResult kKyInputBindingConflict = static_cast<KyInputResult>(0x80000014);
inline constexpr KyInputResult kKyInputNoEnumerationPending = static_cast<KyInputResult>(0x80000030);
inline constexpr KyInputResult kKyInputAlreadyEnumerated = static_cast<KyInputResult>(0x80000031);
// Produced by no operation; the input service counts it as a refused check.
inline constexpr KyInputResult kKyInputEnumerationRefused = static_cast<KyInputResult>(0x80000032);
