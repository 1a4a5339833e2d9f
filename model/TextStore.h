#pragma once

// The distinct texts of a list, each held once, named by a small id. Records
// hold ids instead of texts: two records hold the same text exactly when they
// hold the same id of the same store.
//
// A store only grows: an id, once given, names the same bytes for as long as
// the store lives. That is what lets a list share its store with its copies
// and with the views it hands out: whatever the list interns later, what a
// view reads stays as it was. The list itself keeps the store from growing
// without bound by moving its live texts into a fresh store now and then
// (see RecordList.h); the old one goes with the last view that holds it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Memory.h"

using TextId = std::uint32_t;

class TextStore {
 public:
  // Holds the empty text, as kEmptyText.
  TextStore();

  static constexpr TextId kEmptyText = 0;

  // The bytes of text `id` (an id this store gave). Valid until the next
  // Intern, which may move them.
  std::string_view operator[](TextId id) const {
    return {bytes_.data() + begins_[id], static_cast<std::size_t>(begins_[id + 1] - begins_[id])};
  }
  // Texts held (the empty one included): the ids run from 0 to Count() - 1.
  std::size_t Count() const { return begins_.size() - 1; }
  // What the store takes in memory, about: its bytes and its bookkeeping.
  std::size_t Footprint() const;

  // The id of `text`, which is added when the store lacks it. Throws
  // std::bad_alloc when the memory cannot be had; the store then is as it
  // was, or holds the text besides, unnamed by any record.
  TextId Intern(std::string_view text);
  // The id of `text`; none when the store lacks it.
  std::optional<TextId> Find(std::string_view text) const;

 private:
  static std::uint64_t Hash(std::string_view text);
  // The slot that holds `text`, or the empty slot where it would go.
  std::size_t SlotOf(std::string_view text, std::uint64_t hash) const;
  void Grow();

  LargeVector<char> bytes_;
  // Text id's bytes are bytes_[begins_[id], begins_[id + 1]).
  LargeVector<std::uint64_t> begins_;
  // Open addressing: each slot holds the upper half of its text's hash and
  // the id + 1 (0: empty), so that most slots that do not match are passed
  // without a look at the text.
  LargeVector<std::uint64_t> slots_;
};
