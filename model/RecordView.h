#pragma once

// The records of a list as they were when the list handed them out. A view
// holds the list's block, count and store, so appends behind its rows never
// reach it; before the list overwrites a row, HandedViews keeps the row as it
// was in every view that holds the block (or gives a view that would keep
// too many a copy of its rows). A change of every record makes a new block
// and leaves the old one to the views. Holders never let go of anything.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Memory.h"
#include "Text.h"
#include "TextStore.h"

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

template <typename Traits>
class HandedViews;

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
  friend class HandedViews<Traits>;
  RecordView(std::shared_ptr<const Block> records, std::shared_ptr<const TextStore> texts)
      : records_(std::move(records)),
        texts_(std::move(texts)),
        count_(static_cast<std::int32_t>(records_->size())) {}

  std::shared_ptr<const Block> records_;
  std::shared_ptr<const TextStore> texts_;
  std::int32_t count_;
  // Rows the list overwrote in the block since, as they were.
  std::map<std::int32_t, Record> kept_;
};

// The views one list handed out and still held by someone.
template <typename Traits>
class HandedViews {
 public:
  using View = RecordView<Traits>;
  using Block = typename View::Block;

  // A view of `records` as they are now.
  std::shared_ptr<const View> Hand(const std::shared_ptr<Block>& records,
                                   const std::shared_ptr<TextStore>& texts) {
    // The list as the last view still held shows it: that view again, so
    // that showing an unchanged list takes no memory.
    if (!views_.empty()) {
      if (std::shared_ptr<View> last = views_.back().lock();
          last != nullptr && last->records_ == records && last->texts_ == texts &&
          last->count_ == static_cast<std::int32_t>(records->size()) && last->kept_.empty()) {
        return last;
      }
    }
    auto view = std::shared_ptr<View>(new View(records, texts));
    std::erase_if(views_, [](const std::weak_ptr<View>& v) { return v.expired(); });
    views_.push_back(view);
    return view;
  }

  // Row i of `records` kept as it is now by every view that holds them,
  // before the list overwrites it.
  void KeepRow(const std::shared_ptr<Block>& records, std::int32_t i) {
    if (records.use_count() == 1) return;
    for (const std::weak_ptr<View>& held : views_) {
      const std::shared_ptr<View> view = held.lock();
      if (view == nullptr || view->records_ != records || i >= view->count_ ||
          view->kept_.count(i) != 0) {
        continue;
      }
      if (view->kept_.size() >=
          std::max<std::size_t>(64, static_cast<std::size_t>(view->count_) / 8)) {
        auto own = std::make_shared<Block>(records->begin(), records->begin() + view->count_);
        for (const auto& [row, record] : view->kept_)
          (*own)[static_cast<std::size_t>(row)] = record;
        view->records_ = std::move(own);
        view->kept_.clear();
        continue;
      }
      view->kept_.emplace(i, (*records)[static_cast<std::size_t>(i)]);
    }
  }

  void Swap(HandedViews& other) noexcept { views_.swap(other.views_); }

 private:
  std::vector<std::weak_ptr<View>> views_;
};
