#pragma once

// The two in-memory lists: the cars on offer and the buyer requests. Both
// hand out texts and numbers, and views of their records for the grids
// (RecordList.h says how they hold them). Positions are 0-based signed
// 32-bit; an index outside 0..Count-1 is never used to touch an array:
// overwrites ignore it, reads return an empty text or 0.
//
// Every change either goes through or, throwing std::bad_alloc when its
// memory cannot be had, leaves the list as it was: its records, its selection
// and the views it handed out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "RecordList.h"
#include "Text.h"
#include "TextStore.h"

// A car as a list holds it: 16 bytes. No defaults, so that a block of
// records made to be filled is not zeroed first; CarRecord{} is all zeros.
struct CarRecord {
  std::array<TextId, 2> text;  // brand, condition
  std::int32_t year;
  std::int32_t price;
};

// What a car is made from; the texts are copied into the list's store.
struct CarFields {
  std::string_view brand;
  std::int32_t year = 0;
  std::string_view condition;
  std::int32_t price = 0;
};

struct CarTraits {
  using Record = CarRecord;
  using Fields = CarFields;
  static constexpr std::size_t kBrand = 0;
  static constexpr std::size_t kCondition = 1;
  // Capitalised by the records' rule (Text.h).
  static constexpr std::array<std::size_t, 2> kCapitalised = {kBrand, kCondition};
  static std::array<std::string_view, 2> TextsOf(const Fields& f) { return {f.brand, f.condition}; }
  static Record Make(const std::array<TextId, 2>& ids, const Fields& f) {
    return {ids, f.year, f.price};
  }
  static void AppendRowText(const Record& car, const TextStore& texts, Text& out);
  // The Row text's fields, in its order.
  static std::array<RowField, 4> RowFields(const Record& car) {
    return {RowField::OfText(car.text[kBrand]), RowField::OfNumber(car.year),
            RowField::OfText(car.text[kCondition]), RowField::OfNumber(car.price)};
  }
};

// A request as a list holds it: 16 bytes, as a car without defaults.
struct RequestRecord {
  std::array<TextId, 3> text;  // telephone, brand, condition
  std::int32_t budget;
};

struct RequestFields {
  std::string_view phone;
  std::string_view brand;
  std::string_view condition;
  std::int32_t budget = 0;
};

struct RequestTraits {
  using Record = RequestRecord;
  using Fields = RequestFields;
  static constexpr std::size_t kPhone = 0;
  static constexpr std::size_t kBrand = 1;
  static constexpr std::size_t kCondition = 2;
  // Never the telephone.
  static constexpr std::array<std::size_t, 2> kCapitalised = {kBrand, kCondition};
  static std::array<std::string_view, 3> TextsOf(const Fields& f) {
    return {f.phone, f.brand, f.condition};
  }
  static Record Make(const std::array<TextId, 3>& ids, const Fields& f) { return {ids, f.budget}; }
  static void AppendRowText(const Record& request, const TextStore& texts, Text& out);
  static std::array<RowField, 4> RowFields(const Record& request) {
    return {RowField::OfText(request.text[kPhone]), RowField::OfText(request.text[kBrand]),
            RowField::OfText(request.text[kCondition]), RowField::OfNumber(request.budget)};
  }
};

static_assert(sizeof(CarRecord) == 16 && sizeof(RequestRecord) == 16);

using CarView = RecordView<CarTraits>;
using RequestView = RecordView<RequestTraits>;

class Kolvaren {
 public:
  // N blank cars; none when N <= 0. Throws std::bad_alloc when the memory for
  // N cars cannot be had.
  explicit Kolvaren(std::int32_t n) : Items(n) {}
  // Copies share their texts' store, never their records.
  Kolvaren(const Kolvaren& other) = default;
  // All or nothing.
  Kolvaren& operator=(const Kolvaren& other) { return *this = Kolvaren(other); }
  // Takes other's cars, selection and store without copying them; views
  // handed out keep what they hold.
  Kolvaren& operator=(Kolvaren&& other) noexcept = default;

  void Clear() { Items.Clear(); }
  // Makes room for n cars in all without changing the list, so that n appends
  // (a file of n records) do not move the cars again and again. Throws
  // std::bad_alloc when the memory cannot be had.
  void Reserve(std::int32_t n) { Items.Reserve(n); }
  std::int32_t GetCount() const { return Items.Count(); }
  std::int32_t GetSelectionCount() const { return Selection.Count(); }

  // Cars set aside, for PutBack.
  class Aside {
    friend class Kolvaren;
    RecordList<CarTraits> items_;
  };
  // The records (with their store) taken out of the list, which is left
  // empty as after Clear; the selection is untouched. Views
  // handed out keep what they hold. Never throws.
  Aside SetAside() noexcept;
  // The list's records become those set aside, and the ones it holds now go;
  // the selection is untouched. Never throws.
  void PutBack(Aside aside) noexcept;

  // The cars / the selection as they are now, for as long as the holder
  // keeps the view; whatever the list does later, the view stays as it was.
  std::shared_ptr<const CarView> CarsView() const { return Items.Hand(); }
  std::shared_ptr<const CarView> SelectionView() const { return Selection.Hand(); }

  void AddCar(Text brand, std::int32_t year, Text condition, std::int32_t price);
  // Appends `count` cars, car i made from fields(i), in order: as many
  // AddCar calls; fields(i) gives car i's CarFields. If fields throws or
  // memory cannot be had, the list is as it was.
  template <typename MakeFields>
  void AddCars(std::size_t count, const MakeFields& fields) {
    Items.AddMany(count, fields);
  }
  // Overwrites the car at index, capitalising brand and condition each on its
  // own; an index outside the list changes nothing.
  void SetCar(Text brand, std::int32_t year, Text condition, std::int32_t price,
              std::int32_t index);

  // Row text of the car / selection entry at index; empty outside the array.
  Text CarText(std::int32_t index) const;
  Text SelectionText(std::int32_t index) const;

  // 1: by brand ascending (byte order); 0: by year, newest first. Stable, so
  // equal keys keep their order; any other key changes nothing.
  void Sort(std::uint8_t sortKey);

  // Replaces the selection with copies of every car whose brand equals brand,
  // or condition equals condition, or price equals budget, in list order.
  void SelectFor(const Text& brand, const Text& condition, std::int32_t budget);

  // What the texts' store takes (for measurements).
  std::size_t TextBytes() const { return Items.Texts().Footprint(); }

 private:
  using List = RecordList<CarTraits>;
  // After Add or Set: the store tidied, the selection's records renamed
  // with the cars' where they share it.
  void TidyTexts() noexcept;

  List Items;
  List Selection;
};

class Kolvaren2 {
 public:
  // N blank requests; none when N <= 0. Throws std::bad_alloc when the memory
  // for N requests cannot be had.
  explicit Kolvaren2(std::int32_t n) : Items(n) {}
  Kolvaren2(const Kolvaren2& other) = default;
  // All or nothing.
  Kolvaren2& operator=(const Kolvaren2& other) { return *this = Kolvaren2(other); }
  // As Kolvaren's, for requests.
  Kolvaren2& operator=(Kolvaren2&& other) noexcept = default;

  void Clear() { Items.Clear(); }
  // As Kolvaren::Reserve, for requests.
  void Reserve(std::int32_t n) { Items.Reserve(n); }
  std::int32_t GetCount() const { return Items.Count(); }

  // Requests set aside, for PutBack.
  class Aside {
    friend class Kolvaren2;
    RecordList<RequestTraits> items_;
  };
  // The records (with their store) taken out of the list, which is left
  // empty as after Clear. Views handed out keep what they hold. Never throws.
  Aside SetAside() noexcept;
  // The list's records become those set aside, and the ones it holds now go.
  // Never throws.
  void PutBack(Aside aside) noexcept;

  // The requests as they are now (see Kolvaren::CarsView).
  std::shared_ptr<const RequestView> RequestsView() const { return Items.Hand(); }

  void AddRequest(Text phone, Text brand, Text condition, std::int32_t budget);
  // As Kolvaren::AddCars, for requests.
  template <typename MakeFields>
  void AddRequests(std::size_t count, const MakeFields& fields) {
    Items.AddMany(count, fields);
  }
  // Overwrites the request at index, capitalising brand and condition each on
  // its own (never the telephone); an index outside the list changes nothing.
  void SetRequest(Text phone, Text brand, Text condition, std::int32_t budget, std::int32_t index);

  // Reads of the request at index; an empty text or 0 outside the array.
  Text RequestText(std::int32_t index) const;
  Text RequestBrand(std::int32_t index) const;
  Text RequestCondition(std::int32_t index) const;
  std::int32_t RequestBudget(std::int32_t index) const;

  std::size_t TextBytes() const { return Items.Texts().Footprint(); }

  // The positions, in list order, of the requests a car of this brand,
  // condition and price is matched to: those whose brand equals the car's,
  // or else whose condition does, or else whose budget equals the price
  // (Kolvaren::SelectFor read the other way round). Throws std::bad_alloc
  // when the memory for them cannot be had.
  using Positions = FilledLaterVector<std::int32_t>;
  Positions BuyersFor(std::string_view brand, std::string_view condition, std::int32_t price) const;

 private:
  RecordList<RequestTraits> Items;
};
