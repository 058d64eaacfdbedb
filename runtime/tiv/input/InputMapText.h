// How the action-map file's attribute values are read and written: integers
// ("%d", the leading part of the text), real numbers (a C double whose value
// must be finite as a 32-bit float), names or numbers, "|"-separated flag
// lists, and event categories (unsigned 64-bit, base 0). Every number that
// enters from the file passes through one of these readers.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/tiv/input/InputNameTables.h"

class TiXmlElement;

namespace InputMapText {

// False, with `out` unchanged, when the attribute is absent or does not start
// with a number.
bool ReadInteger(const TiXmlElement& element, const char* name, int32_t& out);
// False, with `out` unchanged, when absent, not a number, or not finite once
// narrowed to 32 bits.
bool ReadReal(const TiXmlElement& element, const char* name, float& out);
// A number, else the empty text as 0, else exactly a name of the table.
// False (out 0) for an unknown name. An absent attribute reads as empty.
bool ReadNameOrNumber(const TiXmlElement& element, const char* name,
                      const InputNameTables::Table& table, uint32_t& out);
// A number, else upper-cased pieces between "|" (empty pieces dropped, each
// trimmed) that must all be names of the table, ORed. False with the value
// ORed so far at the first unknown piece (also one that trims to nothing).
// An absent attribute reads as empty: 0.
bool ReadFlagList(const TiXmlElement& element, const char* name,
                  const InputNameTables::Table& table, uint32_t& out);
// False when absent.
bool ReadCategory(const TiXmlElement& element, const char* name, uint64_t& out);

// Names in table order whose bits remain, joined by "|"; the whole value as
// "%d" when bits are left over; 0 as the empty text.
std::string FlagListText(const InputNameTables::Table& table, uint32_t value);
void WriteFlagList(TiXmlElement& element, const char* name, const InputNameTables::Table& table,
                   uint32_t value);
// The first name of that value, else "%d".
void WriteNameOrNumber(TiXmlElement& element, const char* name,
                       const InputNameTables::Table& table, uint32_t value);
void WriteInteger(TiXmlElement& element, const char* name, int32_t value);
// "%f" in the C locale.
void WriteReal(TiXmlElement& element, const char* name, float value);

}  // namespace InputMapText
