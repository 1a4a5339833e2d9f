#pragma once

// The two fixed-record file formats: sizes, offsets, slot capacities and byte
// order, and the helpers that decode one field at a time. Records are never
// cast to a struct: each field is read from its bytes, so the layout does not
// depend on the compiler's padding or the machine's byte order.
//
// Integer: 4 bytes, signed 32-bit two's complement, least significant byte first.
// Text slot: a length byte L, then the characters (raw Windows-1251 bytes);
// bytes after the L characters are not part of the text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "Text.h"

struct TextSlot {
  std::size_t offset;
  std::size_t size;  // the length byte included

  constexpr std::size_t Capacity() const { return size - 1; }
  constexpr std::size_t End() const { return offset + size; }
};

struct IntField {
  std::size_t offset;

  static constexpr std::size_t size = 4;
  constexpr std::size_t End() const { return offset + size; }
};

struct CarFileRecord {
  static constexpr std::size_t kSize = 56;
  static constexpr TextSlot Brand{0, 24};
  static constexpr IntField Year{24};
  static constexpr TextSlot Condition{28, 24};
  static constexpr IntField Price{52};
};

struct RequestFileRecord {
  static constexpr std::size_t kSize = 68;
  static constexpr TextSlot Phone{0, 21};
  static constexpr TextSlot Brand{21, 21};
  static constexpr TextSlot Condition{42, 22};
  static constexpr IntField Budget{64};
};

// The fields follow one another without gaps and fill the record exactly; the
// integers stand at offsets divisible by 4.
static_assert(CarFileRecord::Brand.offset == 0);
static_assert(CarFileRecord::Brand.End() == CarFileRecord::Year.offset);
static_assert(CarFileRecord::Year.End() == CarFileRecord::Condition.offset);
static_assert(CarFileRecord::Condition.End() == CarFileRecord::Price.offset);
static_assert(CarFileRecord::Price.End() == CarFileRecord::kSize);
static_assert(CarFileRecord::Year.offset % 4 == 0 && CarFileRecord::Price.offset % 4 == 0);
static_assert(CarFileRecord::Brand.Capacity() == 23 && CarFileRecord::Condition.Capacity() == 23);

static_assert(RequestFileRecord::Phone.offset == 0);
static_assert(RequestFileRecord::Phone.End() == RequestFileRecord::Brand.offset);
static_assert(RequestFileRecord::Brand.End() == RequestFileRecord::Condition.offset);
static_assert(RequestFileRecord::Condition.End() == RequestFileRecord::Budget.offset);
static_assert(RequestFileRecord::Budget.End() == RequestFileRecord::kSize);
static_assert(RequestFileRecord::Budget.offset % 4 == 0);
static_assert(RequestFileRecord::Phone.Capacity() == 20 &&
              RequestFileRecord::Brand.Capacity() == 20 &&
              RequestFileRecord::Condition.Capacity() == 21);

// The field and the record size are both known at compile time, so a field
// that does not lie inside its record does not compile.
template <IntField field, std::size_t N>
std::int32_t ReadInt32Le(std::span<const std::byte, N> record) {
  static_assert(field.End() <= N, "the field lies beyond the record");
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < IntField::size; ++i) {
    value |= std::to_integer<std::uint32_t>(record[field.offset + i]) << (8 * i);
  }
  // Two's complement; the conversion is defined since C++20.
  return static_cast<std::int32_t>(value);
}

// The writers, for the programs that make record files (the loaders only
// read). A text longer than its slot is cut at the slot's end; the rest of
// the slot is left as it is.
template <TextSlot slot, std::size_t N>
void WriteTextSlot(std::span<std::byte, N> record, std::string_view text) {
  static_assert(slot.End() <= N, "the slot lies beyond the record");
  const std::size_t length = text.size() < slot.Capacity() ? text.size() : slot.Capacity();
  record[slot.offset] = static_cast<std::byte>(length);
  for (std::size_t i = 0; i < length; ++i) {
    record[slot.offset + 1 + i] = static_cast<std::byte>(static_cast<unsigned char>(text[i]));
  }
}

template <IntField field, std::size_t N>
void WriteInt32Le(std::span<std::byte, N> record, std::int32_t value) {
  static_assert(field.End() <= N, "the field lies beyond the record");
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < IntField::size; ++i) {
    record[field.offset + i] = static_cast<std::byte>((bits >> (8 * i)) & 0xFF);
  }
}

// A length byte above the slot's capacity is outside the format; the text is
// cut at the end of the slot so that no byte is ever taken from beyond it.
template <TextSlot slot, std::size_t N>
std::string_view TextInSlot(std::span<const std::byte, N> record) {
  static_assert(slot.End() <= N, "the slot lies beyond the record");
  std::size_t length = std::to_integer<std::size_t>(record[slot.offset]);
  if (length > slot.Capacity()) length = slot.Capacity();
  const auto* first = reinterpret_cast<const char*>(record.data() + slot.offset + 1);
  return std::string_view(first, length);
}

// The same, copied.
template <TextSlot slot, std::size_t N>
Text ReadTextSlot(std::span<const std::byte, N> record) {
  return Text(TextInSlot<slot>(record));
}
