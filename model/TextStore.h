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
// (Live); the old one goes with the last view that holds it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Memory.h"

using TextId = std::uint32_t;

class TextStore {
 public:
  // Holds the empty text, as kEmptyText.
  TextStore();

  static constexpr TextId kEmptyText = 0;
  // A store of the empty text alone that nothing changes, shared by every
  // list with no store of its own; made at the start.
  static const std::shared_ptr<TextStore>& None() noexcept;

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

  // The texts that `renamed` marks (renamed[id] != kUnnamed), of Count()
  // ids, in a fresh store in the order of their ids; each mark becomes the
  // text's id there. Throws std::bad_alloc when the memory cannot be had.
  static constexpr TextId kUnnamed = std::numeric_limits<TextId>::max();
  std::shared_ptr<TextStore> Live(std::vector<TextId>& renamed) const;
  // What text `id` adds to the Footprint, about.
  std::size_t FootprintOf(TextId id) const {
    return (*this)[id].size() + 3 * sizeof(std::uint64_t);
  }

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

// The ids of the short texts met lately while many records are made into one
// store, keyed by the text as it came in (before it was capitalised) and by
// whether it was capitalised. A file holds few distinct brands and conditions
// again and again: a text met before then costs two loads and a compare,
// where interning it copies it to capitalise it, hashes every byte and
// compares it with the store's bytes. Only a cache: a text it lacks, or whose
// place another took, is interned, which gives the same id as before, so it
// never changes what ids the records get. Valid for one store while that
// store lives.
class ShortTexts {
 public:
  static constexpr std::size_t kLongest = 16;

  // The id of `text` (`capitalised` as the record's rule says), or what
  // intern() gives, kept for the next time; intern() may throw, and then
  // nothing is kept.
  template <typename Intern>
  TextId Find(std::string_view text, bool capitalised, Intern intern) {
    if (text.size() > kLongest) return intern();
    const Key key = KeyOf(text, capitalised);
    Set& set = sets_[Place(key)];
    if (set.ways[0].key == key) return set.ways[0].id;
    if (set.ways[1].key == key) return set.ways[1].id;
    const TextId id = intern();
    // The newest in front; two texts on one place do not push each other out.
    set.ways[1] = set.ways[0];
    set.ways[0] = Entry{key, id};
    return id;
  }

 private:
  // A text of up to 16 bytes exactly: its size, and its first and last
  // eight bytes (four and four below eight, or the first, middle and last
  // byte below four), which together cover every byte.
  struct Key {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint32_t sizeAndCase = 0;  // 0: no text; else size + 1, and 256 when capitalised
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    TextId id = 0;
  };
  struct Set {
    std::array<Entry, 2> ways;
  };
  static constexpr int kPlaceBits = 10;

  static Key KeyOf(std::string_view text, bool capitalised) {
    const char* p = text.data();
    const std::size_t n = text.size();
    Key key;
    key.sizeAndCase = static_cast<std::uint32_t>(n + 1) | (capitalised ? 256U : 0U);
    if (n >= 8) {
      std::memcpy(&key.first, p, 8);
      std::memcpy(&key.last, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t first = 0;
      std::uint32_t last = 0;
      std::memcpy(&first, p, 4);
      std::memcpy(&last, p + n - 4, 4);
      key.first = first | static_cast<std::uint64_t>(last) << 32;
    } else if (n > 0) {
      const auto byte = [p](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
      };
      key.first = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    return key;
  }
  static std::size_t Place(const Key& key) {
    const std::uint64_t h =
        (key.first ^ (key.last << 29 | key.last >> 35) ^ key.sizeAndCase) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h >> (64 - kPlaceBits));
  }

  std::array<Set, std::size_t{1} << kPlaceBits> sets_{};
};

// Interning on several threads at once, in parts that follow one another
// (Parallel.h). Where most texts repeat, the store is asked first: while the
// parts run it only answers, and a text it holds already gets its id there
// at once; one it lacks goes into the part's own store, under an id from the
// store's Count() on. Otherwise part 0 interns into the store itself and
// every other part into a store of its own. Merged into the store part by
// part, each part's new texts in the order the part met them, a text gets the
// id interning the parts one after another would give it: ids follow the
// order texts first occur in. So the ids a part gave stand as they are
// unless an earlier part met one of its new texts too; only then are its
// records renamed, and where texts repeat that is rare.
class PartStores {
 public:
  // All the parts need but the texts they meet is had here.
  PartStores(TextStore& store, int parts, bool askStoreFirst);
  // The id of `text` for part `part`; parts may call it at once, and
  // nothing else may change the store meanwhile. Throws std::bad_alloc as
  // Intern does.
  TextId Intern(int part, std::string_view text);
  // A scratch text of part `part`, and the short texts it met.
  std::string& Scratch(int part) { return own_[Index(part)].scratch; }
  ShortTexts& Met(int part) { return *own_[Index(part)].met; }
  // Part `part`'s new texts interned into the store (parts 0, 1, ... in
  // turn); true when the ids the part gave must be renamed (Renamed).
  // Throws std::bad_alloc as Intern does.
  bool Merge(int part);
  // The store's id of an id the part last merged gave.
  TextId Renamed(TextId id) const { return id < first_ ? id : renamed_[id - first_]; }

 private:
  static std::size_t Index(int part) { return static_cast<std::size_t>(part); }
  // Each on cache lines of its own, as the parts write their scratch all the time.
  struct alignas(64) Part {
    TextStore texts;
    std::string scratch;
    // Apart, so that no one allocation gets large enough to come straight
    // from the kernel: a load makes these for every batch, and the heap's
    // threshold for that would grow with them and keep more memory.
    std::unique_ptr<ShortTexts> met = std::make_unique<ShortTexts>();
  };
  TextStore& store_;
  const bool askStoreFirst_;
  // The first id of a text the store lacked when the parts began.
  const TextId first_;
  std::vector<Part> own_;
  std::vector<TextId> renamed_;
};
