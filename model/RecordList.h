#pragma once

// How a list holds its records
// ----------------------------
// A record is four fields: its texts are ids of the list's TextStore, which
// holds each distinct text once, and its numbers are stored as they are. A
// car (brand, condition, year, price) and a request (telephone, brand,
// condition, budget) each take 16 bytes, whatever their texts' length.
//
//   RecordList ── records ──▶ block: [ids, numbers] [ids, numbers] ...
//        │                      ▲
//        └────── texts ───▶ TextStore ◀── views and copies share it
//                               ▲
//   RecordView ── records, count, rows kept ─┘
//
// - Reading a record's text is an index into the store; equal texts are
//   equal ids, so a match compares ids, and an order of texts is worked out
//   once per distinct text (CarSort.h).
// - A list hands out views that never change under their holder
//   (RecordView.h); copies of a list copy its records and share its store.
// - The store only grows. A clear starts a fresh one; and once the store has
//   grown well past what the list's records name (overwrites with ever new
//   texts), the live texts move into a fresh store and the records are
//   renamed, in a new block where views hold the old one.
// - An empty list has no block and no store of its own (it shares empty ones
//   nothing changes) until a change adds to it.
// - Every change is all or nothing: when memory runs out it throws
//   std::bad_alloc and the list is as it was (its store may hold a text more).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Memory.h"
#include "Parallel.h"
#include "RecordView.h"
#include "Text.h"
#include "TextStore.h"

// The one list behind Kolvaren and Kolvaren2. Traits name the record, the
// fields it is made from and its Row text (see CarTraits in Kolvaren.h).
template <typename Traits>
class RecordList {
 public:
  using Record = typename Traits::Record;
  using Fields = typename Traits::Fields;
  using Block = FilledLaterVector<Record>;
  using View = RecordView<Traits>;
  static constexpr std::size_t kTexts = std::tuple_size_v<decltype(Record::text)>;

  RecordList() noexcept : records_(NoRecords()), texts_(TextStore::None()) {}
  // n blank records (all texts empty, numbers 0); none when n <= 0.
  explicit RecordList(std::int32_t n) : RecordList() {
    if (n > 0) records_ = std::make_shared<Block>(static_cast<std::size_t>(n), Record{});
  }
  RecordList(const RecordList& other)
      : records_(std::make_shared<Block>(*other.records_)), texts_(other.texts_) {}
  RecordList(RecordList&& other) noexcept : RecordList() { TakeOver(other); }
  // Takes other's records as TakeOver does.
  RecordList& operator=(RecordList&& other) noexcept {
    TakeOver(other);
    return *this;
  }
  // Takes other's records, store and the views other handed out, which keep
  // what they hold; other gets this list's.
  void TakeOver(RecordList& other) noexcept {
    records_.swap(other.records_);
    texts_.swap(other.texts_);
    // The views go with the records they hold, so that the list that
    // overwrites those records keeps the rows for them.
    views_.Swap(other.views_);
    std::swap(tidyAt_, other.tidyAt_);
  }

  std::int32_t Count() const { return static_cast<std::int32_t>(records_->size()); }
  bool Has(std::int32_t i) const { return i >= 0 && i < Count(); }
  const Record& operator[](std::int32_t i) const {
    return (*records_)[static_cast<std::size_t>(i)];
  }
  const Block& Records() const { return *records_; }
  const TextStore& Texts() const { return *texts_; }
  const std::shared_ptr<TextStore>& SharedTexts() const { return texts_; }

  // The records as they are now, until the holder lets go of them.
  std::shared_ptr<const View> Hand() const { return views_.Hand(records_, texts_); }

  void AppendRowText(std::int32_t i, Text& out) const {
    if (Has(i)) Traits::AppendRowText((*this)[i], *texts_, out);
  }

  // No records, and a fresh store. The room stays for the records that
  // usually follow (a load) unless a view holds it. Never throws.
  void Clear() noexcept {
    if (records_.use_count() == 1)
      records_->clear();
    else
      records_ = NoRecords();
    texts_ = TextStore::None();
    tidyAt_ = kFirstTidy;
  }

  // Room for n records in all, so that n appends do not move the records
  // again and again; far more room than that (kept from a larger list) goes.
  void Reserve(std::int32_t n) {
    if (n <= 0) return;
    Own();
    const auto wanted = std::max(records_->size(), static_cast<std::size_t>(n));
    if (records_->capacity() > 2 * wanted &&
        (records_->capacity() - wanted) * sizeof(Record) > (std::size_t{1} << 20)) {
      auto smaller = std::make_shared<Block>();
      smaller->reserve(wanted);
      smaller->assign(records_->begin(), records_->end());
      records_ = std::move(smaller);
    }
    records_->reserve(wanted);
  }

  // Appends a record made from fields, brand and condition capitalised when
  // both are given. When memory cannot be had, nothing changed.
  void Add(const Fields& fields) {
    EnsureRoomFor(1);
    Own();
    const Record record = Make(fields, false, Interning(), scratch_);
    RoomFor(1);
    records_->push_back(record);
  }

  // Appends count records, record i made from fields(i), as many Add calls
  // do; fields must only read, and may be called on several threads at once.
  // When fields throws or memory cannot be had, nothing changed. Many
  // records are made in parts on every core (PartStores). A template, so
  // that a load's ten million calls of fields are inlined.
  template <typename MakeFields>
  void AddMany(std::size_t count, const MakeFields& fields) {
    if (count == 0) return;
    EnsureRoomFor(count);
    Own();
    RoomFor(count);
    const std::size_t before = records_->size();
    try {
      const int parts = PartsFor(count, kMinMadePerPart);
      if (parts == 1) {
        for (std::size_t i = 0; i < count; ++i) {
          records_->push_back(Make(fields(i), false, Interning(), scratch_));
        }
      } else {
        AddInParts(count, fields, parts);
      }
    } catch (...) {
      records_->resize(before);
      throw;
    }
  }

  // Overwrites record i with one made from fields, brand and condition each
  // capitalised on its own; an i outside the list changes nothing.
  void Set(std::int32_t i, const Fields& fields) {
    if (!Has(i)) return;
    Own();
    const Record record = Make(fields, true, Interning(), scratch_);
    views_.KeepRow(records_, i);
    (*records_)[static_cast<std::size_t>(i)] = record;
  }

  // A block of n records for Replace, which a change fills (its records are
  // not set) before it replaces the list's records; throws std::bad_alloc
  // when it cannot be had.
  static std::shared_ptr<Block> NewBlock(std::size_t n) {
    auto block = std::make_shared<Block>();
    block->resize(n);
    return block;
  }
  // Every record replaced by those of block, whose ids name texts of
  // `texts`; views keep the records they hold.
  void Replace(std::shared_ptr<Block> block, std::shared_ptr<TextStore> texts) noexcept {
    records_ = std::move(block);
    if (texts_ != texts) tidyAt_ = kFirstTidy;
    texts_ = std::move(texts);
  }
  void Replace(std::shared_ptr<Block> block) noexcept { records_ = std::move(block); }

  // A store's live texts moved into a fresh one: the ids there of the old
  // one's, for the records of other lists that name texts of the old store.
  struct Renaming {
    std::shared_ptr<TextStore> to;
    std::vector<TextId> ids;
  };

  // Moves the live texts into a fresh store once the store holds far more
  // than the records name (those of the list and `alsoNaming`, records of
  // another list that name texts of the same store); changes that intern
  // texts one by one (Add, Set) call it after. Returns the renaming when it
  // did. Never throws: without the memory for it the store stays as it is.
  std::optional<Renaming> TidyTexts(const Block* alsoNaming = nullptr) noexcept {
    const std::size_t footprint = texts_->Footprint();
    if (footprint <= tidyAt_) return std::nullopt;
    const std::size_t slack =
        std::max<std::size_t>(std::size_t{1} << 20, 16 * (records_->size() + 1));
    tidyAt_ = 2 * footprint + slack;
    try {
      std::vector<TextId> renamed(texts_->Count(), TextStore::kUnnamed);
      std::size_t live = 0;
      const auto mark = [&](const Block& records) {
        for (const Record& record : records) {
          for (const TextId id : record.text) {
            if (renamed[id] == TextStore::kUnnamed) {
              renamed[id] = 0;
              live += texts_->FootprintOf(id);
            }
          }
        }
      };
      mark(*records_);
      if (alsoNaming != nullptr) mark(*alsoNaming);
      if (footprint <= 2 * live + slack) return std::nullopt;
      Renaming renaming{texts_->Live(renamed), std::move(renamed)};
      if (!Rename(renaming)) return std::nullopt;
      tidyAt_ = 2 * texts_->Footprint() + slack;
      return renaming;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }

  // The records, which name texts of the store a tidy left, renamed into its
  // fresh one. Never throws: without the memory for a block of their own
  // they keep the old store (false), which they then may hold alone.
  bool Rename(const Renaming& renaming) noexcept {
    try {
      std::shared_ptr<Block> mine = Owned(records_);
      RenameAll(*mine, renaming.ids);
      Replace(std::move(mine), renaming.to);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  // A list holds at most INT32_MAX records.
  void EnsureRoomFor(std::size_t more) const {
    constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (more > kMost || records_->size() > kMost - more) throw std::bad_alloc();
  }

  // A block and a store of the list's own, before a change adds to them.
  void Own() {
    if (texts_ == TextStore::None()) texts_ = std::make_shared<TextStore>();
    if (records_ == NoRecords()) records_ = std::make_shared<Block>();
  }

  // Room for `more` appends, growing by half at least so that appends in
  // batches move the records only now and then.
  void RoomFor(std::size_t more) {
    const std::size_t needed = records_->size() + more;
    if (needed <= records_->capacity()) return;
    records_->reserve(std::max(needed, records_->capacity() + records_->capacity() / 2));
  }

  // Below this many records per part, a thread is not worth starting.
  static constexpr std::size_t kMinMadePerPart = std::size_t{1} << 13;

  // From this many records per text the list holds, most texts a part meets
  // repeat, and the parts ask the store first (PartStores).
  static constexpr std::size_t kRecordsPerTextToAsk = 16;

  // The records after the list's ones, see AddMany; the room for them is there.
  template <typename MakeFields>
  void AddInParts(std::size_t count, const MakeFields& fields, int parts) {
    const std::size_t before = records_->size();
    records_->resize(before + count);
    Record* made = records_->data() + before;
    PartStores stores(*texts_, parts, texts_->Count() * kRecordsPerTextToAsk <= before);
    RunParts(parts, [&](int part) {
      std::string& scratch = stores.Scratch(part);
      ShortTexts& met = stores.Met(part);
      const auto intern = [&stores, part](std::string_view text) {
        return stores.Intern(part, text);
      };
      const std::size_t end = PartEnd(count, parts, part);
      for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
        made[i] = Make(fields(i), false, intern, scratch, &met);
      }
    });
    for (int part = 0; part < parts; ++part) {
      if (!stores.Merge(part)) continue;
      const std::size_t end = PartEnd(count, parts, part);
      for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
        for (TextId& id : made[i].text) id = stores.Renamed(id);
      }
    }
  }

  // A record of fields, its brand and condition capitalised as the records'
  // rule says (Text.h), or each on its own (`each`: an overwrite); `intern`
  // gives a text's id. `met`, when given, holds the short texts met before
  // with the same `intern`.
  template <typename Intern>
  static Record Make(const Fields& fields, bool each, const Intern& intern, std::string& scratch,
                     ShortTexts* met = nullptr) {
    const std::array<std::string_view, kTexts> texts = Traits::TextsOf(fields);
    constexpr auto kBrand = Traits::kCapitalised[0];
    constexpr auto kCondition = Traits::kCapitalised[1];
    const bool capitalise = each || CapitalisesBoth(texts[kBrand], texts[kCondition]);
    std::array<TextId, kTexts> ids{};
    for (std::size_t t = 0; t < kTexts; ++t) {
      const bool capitalised = capitalise && (t == kBrand || t == kCondition);
      const auto internText = [&] {
        return intern(capitalised ? CapitalizeFirst(texts[t], scratch) : texts[t]);
      };
      ids[t] = met != nullptr ? met->Find(texts[t], capitalised, internText) : internText();
    }
    return Traits::Make(ids, fields);
  }

  // Interning into the list's own store.
  auto Interning() {
    return [store = texts_.get()](std::string_view text) { return store->Intern(text); };
  }

  // The block itself when no view holds it, else a copy to change.
  static std::shared_ptr<Block> Owned(const std::shared_ptr<Block>& records) {
    if (records.use_count() == 1) return records;
    return std::make_shared<Block>(*records);
  }

  static void RenameAll(Block& records, const std::vector<TextId>& renamed) noexcept {
    for (Record& record : records) {
      for (TextId& id : record.text) id = renamed[id];
    }
  }

  // The block of a list that has none of its own: empty, never changed, and
  // no memory (a pointer that owns nothing), so that an empty list needs none.
  static std::shared_ptr<Block> NoRecords() noexcept {
    constinit static Block none;
    return std::shared_ptr<Block>(std::shared_ptr<Block>(), &none);
  }

  std::shared_ptr<Block> records_;
  std::shared_ptr<TextStore> texts_;
  // The store's footprint from which TidyTexts looks at it again; a store
  // smaller than kFirstTidy is never worth it.
  static constexpr std::size_t kFirstTidy = std::size_t{1} << 20;
  std::size_t tidyAt_ = kFirstTidy;
  mutable HandedViews<Traits> views_;
  // A capitalised text on its way into the store.
  std::string scratch_;
};
