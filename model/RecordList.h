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
// - A list hands out views (RecordView): the records as they are now, with
//   their count and store. A view never changes under its holder. Appends go
//   behind the rows a view holds; an overwrite first keeps the row it
//   replaces in every view that holds the list's block (a view that would
//   keep too many gets a copy of its rows instead); a change that replaces
//   every record (a sort, a clear, a new selection) puts them in a new block
//   and leaves the old one to the views. The list takes care of the views it
//   handed out; their holders never have to let go of anything.
// - Copies of a list copy its records (16 bytes each) and share its store.
// - The store only grows. A clear starts a fresh one; and once the store has
//   grown well past what the list's records name (overwrites with ever new
//   texts), the live texts move into a fresh store and the records are
//   renamed, in a new block where views hold the old one.
// - Every change is all or nothing: when memory runs out it throws
//   std::bad_alloc and the list is as it was (its store may hold a text more).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Memory.h"
#include "Parallel.h"
#include "Text.h"
#include "TextStore.h"

template <typename Traits>
class RecordList;

// A field of a record's Row text: one of its texts (an id of its list's
// store) or a number. Traits::RowFields names them in the text's order, so
// that a pass over many rows can look at each distinct text once instead of
// making every row's text.
struct RowField {
  bool isNumber = false;
  TextId text = TextStore::kEmptyText;
  std::int32_t number = 0;

  static constexpr RowField OfText(TextId id) { return {false, id, 0}; }
  static constexpr RowField OfNumber(std::int32_t n) { return {true, TextStore::kEmptyText, n}; }
};

// The records of a list as they were when the list handed them out.
template <typename Traits>
class RecordView {
 public:
  using Record = typename Traits::Record;
  using Block = FilledLaterVector<Record>;

  std::int32_t Count() const { return count_; }
  // Record i, 0 <= i < Count().
  const Record& At(std::int32_t i) const {
    if (!kept_.empty()) {
      const auto kept = kept_.find(i);
      if (kept != kept_.end()) return kept->second;
    }
    return (*records_)[static_cast<std::size_t>(i)];
  }
  const TextStore& Texts() const { return *texts_; }
  // The Row text of record i appended to `out`; nothing outside the view.
  void AppendRowText(std::int32_t i, Text& out) const {
    if (i >= 0 && i < count_) Traits::AppendRowText(At(i), *texts_, out);
  }
  // The fields of record i's Row text, 0 <= i < Count(); their texts are ids of Texts().
  auto RowFields(std::int32_t i) const { return Traits::RowFields(At(i)); }

 private:
  friend class RecordList<Traits>;
  RecordView(std::shared_ptr<const Block> records, std::shared_ptr<const TextStore> texts,
             std::int32_t count)
      : records_(std::move(records)), texts_(std::move(texts)), count_(count) {}

  std::shared_ptr<const Block> records_;
  std::shared_ptr<const TextStore> texts_;
  std::int32_t count_;
  // Rows the list overwrote in the block since, as they were.
  std::map<std::int32_t, Record> kept_;
};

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

  // n blank records (all texts empty, numbers 0); none when n <= 0.
  explicit RecordList(std::int32_t n = 0)
      : records_(std::make_shared<Block>()), texts_(std::make_shared<TextStore>()) {
    if (n > 0) records_->assign(static_cast<std::size_t>(n), Record{});
  }
  RecordList(const RecordList& other)
      : records_(std::make_shared<Block>(*other.records_)), texts_(other.texts_) {}
  // All or nothing.
  RecordList& operator=(const RecordList& other) {
    if (this == &other) return *this;
    auto records = std::make_shared<Block>(*other.records_);
    records_.swap(records);
    texts_ = other.texts_;
    tidyAt_ = other.tidyAt_;
    return *this;
  }
  ~RecordList() = default;
  // Takes other's records, store and the views other handed out, which keep
  // what they hold; other gets this list's.
  void TakeOver(RecordList& other) noexcept {
    records_.swap(other.records_);
    texts_.swap(other.texts_);
    // The views go with the records they hold, so that the list that
    // overwrites those records keeps the rows for them.
    views_.swap(other.views_);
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
  std::shared_ptr<const View> Hand() const {
    // The list as the last view still held shows it: that view again, so
    // that showing an unchanged list takes no memory.
    if (!views_.empty()) {
      if (std::shared_ptr<View> last = views_.back().lock();
          last != nullptr && last->records_ == records_ && last->texts_ == texts_ &&
          last->count_ == Count() && last->kept_.empty()) {
        return last;
      }
    }
    auto view = std::shared_ptr<View>(new View(records_, texts_, Count()));
    std::erase_if(views_, [](const std::weak_ptr<View>& v) { return v.expired(); });
    views_.push_back(view);
    return view;
  }

  void AppendRowText(std::int32_t i, Text& out) const {
    if (Has(i)) Traits::AppendRowText((*this)[i], *texts_, out);
  }

  // No records, and a fresh store. The room stays for the records that
  // usually follow (a load) unless a view holds it.
  void Clear() {
    auto texts = std::make_shared<TextStore>();
    if (records_.use_count() != 1) {
      records_ = std::make_shared<Block>();
    } else {
      records_->clear();
    }
    texts_ = std::move(texts);
    tidyAt_ = kFirstTidy;
  }

  // Room for n records in all, so that n appends do not move the records
  // again and again; far more room than that (kept from a larger list) goes.
  void Reserve(std::int32_t n) {
    if (n <= 0) return;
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

  // Appends a record made from fields, its texts capitalised as Traits
  // say. When memory cannot be had, nothing changed.
  void Add(const Fields& fields) {
    EnsureRoomFor(1);
    const Record record = Make(fields, *texts_, scratch_);
    RoomFor(1);
    records_->push_back(record);
  }

  // Appends count records, record i made from fields(i), as many Add calls
  // do; fields must only read, and may be called on several threads at once.
  // When fields throws or memory cannot be had, nothing changed.
  //
  // Many records are made in parts on every core. Part 0 interns straight
  // into the list's store, every other part into a store of its own; those
  // texts then go into the list's store part by part in the order each part
  // met them, and the part's records are renamed. A text is so given the id
  // the same Add calls would give it: ids are handed out in the order texts
  // first occur, and the parts follow one another.
  void AddMany(std::size_t count, const std::function<Fields(std::size_t)>& fields) {
    if (count == 0) return;
    EnsureRoomFor(count);
    RoomFor(count);
    const std::size_t before = records_->size();
    try {
      const int parts = PartsFor(count, kMinMadePerPart);
      if (parts == 1) {
        for (std::size_t i = 0; i < count; ++i) {
          records_->push_back(Make(fields(i), *texts_, scratch_));
        }
      } else {
        AddInParts(count, fields, parts);
      }
    } catch (...) {
      records_->resize(before);
      throw;
    }
  }

  // Overwrites record i with one made from fields (the texts capitalised as
  // Add does); an i outside the list changes nothing.
  void Set(std::int32_t i, const Fields& fields) {
    if (!Has(i)) return;
    const Record record = Make(fields, *texts_, scratch_);
    KeepRowForViews(i);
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

  // Moves the live texts into a fresh store once the store holds far more
  // than the records name; changes that intern texts one by one (Add, Set)
  // call it after. `sharer` is another list whose records may name
  // texts of the same store (the car list's selection): it is renamed too.
  // Never throws: without the memory for it the store stays as it is.
  void TidyTexts(RecordList* sharer = nullptr) noexcept {
    const std::size_t footprint = texts_->Footprint();
    if (footprint <= tidyAt_) return;
    if (sharer != nullptr && sharer->texts_ != texts_) sharer = nullptr;
    const std::size_t slack =
        std::max<std::size_t>(std::size_t{1} << 20, 16 * (records_->size() + 1));
    try {
      constexpr TextId kUnused = std::numeric_limits<TextId>::max();
      std::vector<TextId> renamed(texts_->Count(), kUnused);
      std::size_t live = 0;
      const auto mark = [&](const Block& records) {
        for (const Record& record : records) {
          for (const TextId id : record.text) {
            if (renamed[id] == kUnused) {
              renamed[id] = 0;
              live += (*texts_)[id].size() + 3 * sizeof(std::uint64_t);
            }
          }
        }
      };
      mark(*records_);
      if (sharer != nullptr) mark(*sharer->records_);
      if (footprint <= 2 * live + slack) {
        tidyAt_ = 2 * footprint + slack;
        return;
      }
      auto fresh = std::make_shared<TextStore>();
      for (TextId id = 0; id < renamed.size(); ++id) {
        if (renamed[id] != kUnused) renamed[id] = fresh->Intern((*texts_)[id]);
      }
      std::shared_ptr<Block> mine = Owned(records_);
      std::shared_ptr<Block> theirs = sharer != nullptr ? Owned(sharer->records_) : nullptr;
      // Nothing below can fail.
      Rename(*mine, renamed);
      if (theirs != nullptr) Rename(*theirs, renamed);
      records_ = std::move(mine);
      texts_ = fresh;
      tidyAt_ = 2 * texts_->Footprint() + slack;
      if (sharer != nullptr) {
        sharer->records_ = std::move(theirs);
        sharer->texts_ = std::move(fresh);
        sharer->tidyAt_ = tidyAt_;
      }
    } catch (const std::bad_alloc&) {
      tidyAt_ = 2 * footprint + slack;
    }
  }

 private:
  // A list holds at most INT32_MAX records.
  void EnsureRoomFor(std::size_t more) const {
    constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (more > kMost || records_->size() > kMost - more) throw std::bad_alloc();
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

  // The records after the list's `before` ones are made, see AddMany; the
  // room for them is there.
  void AddInParts(std::size_t count, const std::function<Fields(std::size_t)>& fields, int parts) {
    const std::size_t before = records_->size();
    records_->resize(before + count);
    Record* made = records_->data() + before;
    // Everything a part needs is had here, so that the parts themselves
    // take memory only for the texts they meet; each on cache lines of its
    // own, as the parts write their scratch all the time.
    struct alignas(64) Part {
      TextStore texts;
      std::string scratch;
    };
    std::vector<Part> own(static_cast<std::size_t>(parts));
    for (Part& part : own) part.scratch.reserve(64);
    RunParts(parts, [&](int part) {
      TextStore& texts = part == 0 ? *texts_ : own[static_cast<std::size_t>(part)].texts;
      std::string& scratch = own[static_cast<std::size_t>(part)].scratch;
      const std::size_t end = PartEnd(count, parts, part);
      for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
        made[i] = Make(fields(i), texts, scratch);
      }
    });
    std::vector<TextId> renamed;
    for (int part = 1; part < parts; ++part) {
      const TextStore& texts = own[static_cast<std::size_t>(part)].texts;
      renamed.resize(texts.Count());
      for (TextId id = 0; id < texts.Count(); ++id) renamed[id] = texts_->Intern(texts[id]);
      const std::size_t end = PartEnd(count, parts, part);
      for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
        for (TextId& id : made[i].text) id = renamed[id];
      }
    }
  }

  static Record Make(const Fields& fields, TextStore& store, std::string& scratch) {
    std::array<std::string_view, kTexts> texts = Traits::TextsOf(fields);
    std::array<TextId, kTexts> ids{};
    // The constructor's rule: the two texts Traits name are capitalised
    // when both are given.
    constexpr auto kFirst = Traits::kCapitalised[0];
    constexpr auto kSecond = Traits::kCapitalised[1];
    const bool capitalise = !texts[kFirst].empty() && !texts[kSecond].empty();
    for (std::size_t t = 0; t < kTexts; ++t) {
      const std::string_view text = texts[t];
      if (capitalise && (t == kFirst || t == kSecond)) {
        const auto first = static_cast<unsigned char>(text[0]);
        const unsigned char upper = UpperCp1251(first);
        if (upper != first) {
          scratch.assign(text);
          scratch[0] = static_cast<char>(upper);
          ids[t] = store.Intern(scratch);
          continue;
        }
      }
      ids[t] = store.Intern(text);
    }
    return Traits::Make(ids, fields);
  }

  // Every view that holds the list's block keeps row i as it is now, before
  // the list overwrites it; a view that would keep a good share of its rows
  // so gets a copy of them instead.
  void KeepRowForViews(std::int32_t i) {
    if (records_.use_count() == 1) return;
    for (const std::weak_ptr<View>& held : views_) {
      const std::shared_ptr<View> view = held.lock();
      if (view == nullptr || view->records_ != records_ || i >= view->count_ ||
          view->kept_.count(i) != 0) {
        continue;
      }
      if (view->kept_.size() >=
          std::max<std::size_t>(64, static_cast<std::size_t>(view->count_) / 8)) {
        auto own = std::make_shared<Block>(records_->begin(), records_->begin() + view->count_);
        for (const auto& [row, record] : view->kept_)
          (*own)[static_cast<std::size_t>(row)] = record;
        view->records_ = std::move(own);
        view->kept_.clear();
        continue;
      }
      view->kept_.emplace(i, (*records_)[static_cast<std::size_t>(i)]);
    }
  }

  // The block itself when no view holds it, else a copy to change.
  static std::shared_ptr<Block> Owned(const std::shared_ptr<Block>& records) {
    if (records.use_count() == 1) return records;
    return std::make_shared<Block>(*records);
  }

  static void Rename(Block& records, const std::vector<TextId>& renamed) noexcept {
    for (Record& record : records) {
      for (TextId& id : record.text) id = renamed[id];
    }
  }

  std::shared_ptr<Block> records_;
  std::shared_ptr<TextStore> texts_;
  // The store's footprint from which TidyTexts looks at it again; a store
  // smaller than kFirstTidy is never worth it.
  static constexpr std::size_t kFirstTidy = std::size_t{1} << 20;
  std::size_t tidyAt_ = kFirstTidy;
  mutable std::vector<std::weak_ptr<View>> views_;
  // A capitalised text on its way into the store.
  std::string scratch_;
};
