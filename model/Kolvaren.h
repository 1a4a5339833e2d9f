#pragma once

// The two in-memory lists: the cars on offer and the buyer requests. Both own
// their records by value and hand out texts and numbers. Positions are
// 0-based signed 32-bit; an index outside 0..Count-1 is never used to touch an
// array: overwrites ignore it, reads return an empty text or 0.
//
// A list also hands out its records as they are now (CarRecords and the
// like): an immutable block that stays as it was, whatever the list does
// later. The views keep such a block for as long as they show it, so the list
// copies its records before changing a block someone else still holds, and
// starts another one where the change replaces them all (Clear, Sort, a new
// selection): the block it last replaced so, once no view holds that any
// more (its records stay until then), or else a fresh one. Copying a list
// copies its records.
//
// Every change either goes through or, throwing std::bad_alloc when its
// memory cannot be had, leaves the list as it was: its records, its selection
// and the blocks it hands out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Avtomobil.h"
#include "Memory.h"
#include "Pokupatel.h"
#include "RecordArray.h"
#include "Text.h"

class Kolvaren {
 public:
  // N blank cars; none when N <= 0. Throws std::bad_alloc when the memory for
  // N cars cannot be had.
  explicit Kolvaren(std::int32_t n);
  Kolvaren(const Kolvaren& other);
  Kolvaren& operator=(const Kolvaren& other);
  Kolvaren(Kolvaren&&) noexcept = default;
  Kolvaren& operator=(Kolvaren&&) noexcept = default;
  ~Kolvaren() = default;

  void Clear();
  // Makes room for n cars in all without changing the list, so that n appends
  // (a file of n records) do not move the cars again and again. Throws
  // std::bad_alloc when the memory cannot be had.
  void Reserve(std::int32_t n);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(Items->size()); }
  std::int32_t GetSelectionCount() const { return static_cast<std::int32_t>(Selection->size()); }

  using Records = RecordArray<Avto>;
  // The cars / the selection as they are now; never null.
  std::shared_ptr<const Records> CarRecords() const { return Items; }
  std::shared_ptr<const Records> SelectionRecords() const { return Selection; }

  void AddCar(Text brand, std::int32_t year, Text condition, std::int32_t price);
  // Appends `count` cars, car i made by make(i), in order: as many AddCar
  // calls, but large counts are made in parts on every core, so make must
  // only read. If make throws or memory cannot be had, the list is as it was.
  void AddCars(std::size_t count, const std::function<Avto(std::size_t i)>& make);
  // Overwrites the car at index in place, capitalising brand and condition;
  // an index outside the list changes nothing.
  void SetCar(Text brand, std::int32_t year, Text condition, std::int32_t price,
              std::int32_t index);

  // Row text of the car / selection entry at index; empty outside the array.
  Text CarText(std::int32_t index) const;
  Text SelectionText(std::int32_t index) const;
  // The same Row texts appended to `out`, for views that render many rows
  // into one buffer; nothing is appended outside the array.
  void AppendCarText(std::int32_t index, Text& out) const;
  void AppendSelectionText(std::int32_t index, Text& out) const;

  // 1: by brand ascending (byte order); 0: by year, newest first. Stable, so
  // equal keys keep their order; any other key changes nothing.
  void Sort(std::uint8_t sortKey);

  // Replaces the selection with copies of every car whose brand equals brand,
  // or condition equals condition, or price equals budget, in list order.
  void SelectFor(const Text& brand, const Text& condition, std::int32_t budget);

 private:
  void Select(const Text& brand, const Text& condition, std::int32_t budget);

  std::shared_ptr<Records> Items;
  std::shared_ptr<Records> Selection;
  // Blocks the list replaced while a view still showed them: the room for
  // the next replacement once no view holds them any more. They go as soon
  // as a change runs short of memory.
  std::shared_ptr<Records> SpareItems;
  std::shared_ptr<Records> SpareSelection;
};

class Kolvaren2 {
 public:
  // N blank requests; none when N <= 0. Throws std::bad_alloc when the memory
  // for N requests cannot be had.
  explicit Kolvaren2(std::int32_t n);
  Kolvaren2(const Kolvaren2& other);
  Kolvaren2& operator=(const Kolvaren2& other);
  Kolvaren2(Kolvaren2&&) noexcept = default;
  Kolvaren2& operator=(Kolvaren2&&) noexcept = default;
  ~Kolvaren2() = default;

  void Clear();
  // As Kolvaren::Reserve, for requests.
  void Reserve(std::int32_t n);
  std::int32_t GetCount() const { return static_cast<std::int32_t>(Items->size()); }

  using Records = RecordArray<Potrebitel>;
  // The requests as they are now; never null.
  std::shared_ptr<const Records> RequestRecords() const { return Items; }

  void AddRequest(Text phone, Text brand, Text condition, std::int32_t budget);
  // As Kolvaren::AddCars, for requests.
  void AddRequests(std::size_t count, const std::function<Potrebitel(std::size_t i)>& make);
  // Overwrites the request at index in place, capitalising brand and
  // condition (never the telephone); an index outside the list changes nothing.
  void SetRequest(Text phone, Text brand, Text condition, std::int32_t budget, std::int32_t index);

  // Reads of the request at index; an empty text or 0 outside the array.
  Text RequestText(std::int32_t index) const;
  void AppendRequestText(std::int32_t index, Text& out) const;
  Text RequestBrand(std::int32_t index) const;
  Text RequestCondition(std::int32_t index) const;
  std::int32_t RequestBudget(std::int32_t index) const;

 private:
  const Potrebitel* At(std::int32_t index) const;

  std::shared_ptr<Records> Items;
  // As Kolvaren's spare blocks.
  std::shared_ptr<Records> SpareItems;
};

// The Row text of one record appended to `out`, as the lists' Append*Text give it.
void AppendCarText(const Avto& car, Text& out);
void AppendRequestText(const Potrebitel& request, Text& out);
