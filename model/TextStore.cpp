/*
 * Keeps distinct texts back to back in one byte array and finds them again through a hash table of
 * ids. Intern looks a text up and appends it when absent, doubling the table before it would pass
 * half full; Live copies chosen texts into a new store. PartStores lets parts intern at once under
 * provisional ids, then merges them in order and reports whether a part's ids must be renamed.
 */
#include "TextStore.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Must be a power of two, which Grow keeps by doubling, because slots are wrapped with size - 1 as
// a mask.
constexpr std::size_t kFirstSlots = 64;
// The most texts a store names: slots keep id + 1 in 32 bits.
constexpr std::size_t kMostTexts = std::numeric_limits<TextId>::max() - 1;

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  h ^= h >> 32;
  return h;
}

}  // namespace

const std::shared_ptr<TextStore>& TextStore::None() noexcept {
  static const std::shared_ptr<TextStore> none = std::make_shared<TextStore>();
  return none;
}

namespace {
// Made before main, so that no list's first use has to.
[[maybe_unused]] const bool kNoneMade = TextStore::None() != nullptr;
}  // namespace

TextStore::TextStore() {
  begins_.reserve(kFirstSlots / 2 + 1);
  // Two zeros bound text 0 as the bytes [0, 0). There is one more begin than there are texts from
  // here on.
  begins_.push_back(0);
  begins_.push_back(0);
  slots_.assign(kFirstSlots, 0);
  const std::uint64_t hash = Hash({});
  slots_[SlotOf({}, hash)] = (hash & 0xFFFFFFFF00000000ULL) | (kEmptyText + 1);
}

std::size_t TextStore::Footprint() const {
  return bytes_.capacity() + begins_.capacity() * sizeof(std::uint64_t) +
         slots_.capacity() * sizeof(std::uint64_t);
}

// Eight bytes at a time; texts are short (a brand, a condition), and the
// words of a longer one each go through one multiplication.
std::uint64_t TextStore::Hash(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  // The length goes into the seed because the overlapping reads below can pick equal words from
  // different texts: "aaaa" and "aaaaa" both yield "aaaa" twice.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xff51afd7ed558ccdULL);
  while (n >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  // The last bytes without a copy of variable length: two words of four
  // that may overlap, or the first, middle and last byte.
  if (n >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    h = (h ^ (first | static_cast<std::uint64_t>(last) << 32)) * 0xc4ceb9fe1a85ec53ULL;
  } else if (n > 0) {
    const auto byte = [p](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
    };
    h = (h ^ (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16)) * 0xc4ceb9fe1a85ec53ULL;
  }
  return Mix(h);
}

std::size_t TextStore::SlotOf(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
  // The probe ends because at least half of the slots are empty.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if (entry == 0) return slot;
    if ((entry & 0xFFFFFFFF00000000ULL) != tag) continue;
    const auto id = static_cast<TextId>((entry & 0xFFFFFFFFULL) - 1);
    if ((*this)[id] == text) return slot;
  }
}

std::optional<TextId> TextStore::Find(std::string_view text) const {
  const std::uint64_t entry = slots_[SlotOf(text, Hash(text))];
  if (entry == 0) return std::nullopt;
  return static_cast<TextId>((entry & 0xFFFFFFFFULL) - 1);
}

TextId TextStore::Intern(std::string_view text) {
  const std::uint64_t hash = Hash(text);
  std::size_t slot = SlotOf(text, hash);
  if (slots_[slot] != 0) return static_cast<TextId>((slots_[slot] & 0xFFFFFFFFULL) - 1);
  const std::size_t count = Count();
  if (count >= kMostTexts || text.size() > SIZE_MAX / 2 - bytes_.size()) throw std::bad_alloc();
  // Everything that may fail comes first: the bytes may be added and still
  // be named by no slot, which costs only their room.
  if ((count + 1) * 2 > slots_.size()) {
    // Growing moves the entries, so the slot found before no longer applies.
    Grow();
    slot = SlotOf(text, hash);
  }
  // Room for the new begin is made before the bytes are added, so the push_back after them has
  // nothing left to allocate.
  if (begins_.size() == begins_.capacity()) begins_.reserve(2 * begins_.capacity());
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  begins_.push_back(bytes_.size());
  const auto id = static_cast<TextId>(count);
  slots_[slot] = (hash & 0xFFFFFFFF00000000ULL) | (static_cast<std::uint64_t>(id) + 1);
  return id;
}

// An entry keeps only the upper half of its hash, so every text is hashed again for the low bits
// that choose its slot. The texts are distinct, so none are compared. The old table is swapped out
// last and stays whole if the allocation fails.
void TextStore::Grow() {
  LargeVector<std::uint64_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (TextId id = 0; id < Count(); ++id) {
    const std::uint64_t hash = Hash((*this)[id]);
    std::size_t slot = hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = (hash & 0xFFFFFFFF00000000ULL) | (static_cast<std::uint64_t>(id) + 1);
  }
  slots_.swap(slots);
}

// With ids 0, 3 and 7 marked, they become 0, 1 and 2. `renamed` must not be longer than Count(),
// and a throw midway leaves it partly rewritten.
std::shared_ptr<TextStore> TextStore::Live(std::vector<TextId>& renamed) const {
  auto fresh = std::make_shared<TextStore>();
  for (TextId id = 0; id < renamed.size(); ++id) {
    if (renamed[id] != kUnnamed) renamed[id] = fresh->Intern((*this)[id]);
  }
  return fresh;
}

PartStores::PartStores(TextStore& store, int parts, bool askStoreFirst)
    : store_(store),
      askStoreFirst_(askStoreFirst),
      first_(static_cast<TextId>(store.Count())),
      own_(static_cast<std::size_t>(parts)) {
  for (Part& part : own_) part.scratch.reserve(64);
}

TextId PartStores::Intern(int part, std::string_view text) {
  if (askStoreFirst_) {
    if (const std::optional<TextId> id = store_.Find(text)) return *id;
  } else if (part == 0) {
    // Part 0 may change the store here because in this mode the other parts touch only their own
    // stores and first_.
    return store_.Intern(text);
  }
  const TextId own = own_[Index(part)].texts.Intern(text);
  if (own == TextStore::kEmptyText) return TextStore::kEmptyText;
  if (own - 1 > kMostTexts - first_) throw std::bad_alloc();
  // Id 0 of a part's own store is the empty text, so new texts start at 1. If the store began with
  // 100 texts, a part's first new text gets 100 and its second 101.
  return first_ + own - 1;
}

// If first_ is 100 and part 0 brought in 100 and 101, part 1's first new text, given out as 100,
// becomes 102 or the id of an equal text already there. renamed_ is overwritten by each merge, so
// a part's records must be renamed before the next part is merged.
bool PartStores::Merge(int part) {
  const TextStore& texts = own_[Index(part)].texts;
  renamed_.resize(texts.Count() - 1);
  bool renames = false;
  for (TextId own = 1; own < texts.Count(); ++own) {
    const TextId id = store_.Intern(texts[own]);
    renamed_[own - 1] = id;
    renames = renames || id != first_ + own - 1;
  }
  return renames;
}
