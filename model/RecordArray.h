#pragma once

// The array a list keeps its records in: the part of std::vector the lists
// use, on the same large-array memory (Memory.h), plus one thing a vector
// cannot do. Reordering a vector's records takes a second array filled with
// blank records, a move into every place, and then a pass that ends the
// moved-from records; Rearrange instead constructs each record straight in raw
// memory at its new place and ends the old one while it is still in the cache.
//
// Exception safety is that of std::vector for the same calls: a failed
// allocation or a throwing element constructor in emplace_back, push_back,
// reserve, copy construction or Rearrange leaves the array as it was.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "Memory.h"
#include "Parallel.h"

template <typename T>
class RecordArray {
  // Growing and Rearrange move records and must not fail halfway.
  static_assert(std::is_nothrow_move_constructible_v<T>);
  static_assert(std::is_nothrow_destructible_v<T>);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  RecordArray() noexcept = default;

  // n copies of value.
  RecordArray(std::size_t n, const T& value) {
    Storage room(n);
    std::uninitialized_fill_n(room.data, n, value);
    Adopt(room, n);
  }

  RecordArray(const RecordArray& other) {
    Storage room(other.size_);
    std::uninitialized_copy_n(other.data_, other.size_, room.data);
    Adopt(room, other.size_);
  }

  RecordArray(RecordArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}

  // Reuses the room when it is large enough, as std::vector does: a list
  // copied over another of about the same size costs no new array.
  RecordArray& operator=(const RecordArray& other) {
    if (this == &other) return *this;
    if (other.size_ > capacity_) {
      RecordArray copy(other);
      swap(copy);
      return *this;
    }
    const std::size_t common = std::min(size_, other.size_);
    std::copy_n(other.data_, common, data_);
    if (other.size_ > size_) {
      std::uninitialized_copy_n(other.data_ + size_, other.size_ - size_, data_ + size_);
    } else {
      std::destroy(data_ + other.size_, data_ + size_);
    }
    size_ = other.size_;
    return *this;
  }

  RecordArray& operator=(RecordArray&& other) noexcept {
    RecordArray taken(std::move(other));
    swap(taken);
    return *this;
  }

  ~RecordArray() {
    std::destroy(data_, data_ + size_);
    Free(data_, capacity_);
  }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }

  // Room for n records in all; never less room than now.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    Storage room(n);
    MoveAllInto(room);
  }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ < capacity_) {
      ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
      return data_[size_++];
    }
    // The new record first: args may refer to a record of this array.
    Storage room(Grown());
    ::new (static_cast<void*>(room.data + size_)) T(std::forward<Args>(args)...);
    MoveAllInto(room);
    return data_[size_++];
  }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Ends every record and keeps the room.
  void clear() noexcept {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }

  void swap(RecordArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Appends count records, record i constructed from make(i), in order. Large
  // counts are made in parts on every core (PartsFor(count, minPerPart)), so
  // make must then only read. If make throws, or the room cannot be had, the
  // array is as it was.
  template <typename Make>
  void AppendMade(std::size_t count, const Make& make, std::size_t minPerPart) {
    if (count == 0) return;
    if (count > capacity_ - size_) {
      if (count > SIZE_MAX / sizeof(T) - size_) throw std::bad_array_new_length();
      reserve(std::max(size_ + count, Grown()));
    }
    T* const to = data_ + size_;
    const int parts = PartsFor(count, minPerPart);
    std::array<std::size_t, kMaxParts> made{};
    try {
      RunParts(parts, [&](int part) {
        const std::size_t begin = PartBegin(count, parts, part);
        const std::size_t end = PartEnd(count, parts, part);
        std::size_t i = begin;
        try {
          for (; i < end; ++i) ::new (static_cast<void*>(to + i)) T(make(i));
        } catch (...) {
          made[static_cast<std::size_t>(part)] = i - begin;
          throw;
        }
        made[static_cast<std::size_t>(part)] = end - begin;
      });
    } catch (...) {
      for (int part = 0; part < parts; ++part) {
        std::destroy_n(to + PartBegin(count, parts, part), made[static_cast<std::size_t>(part)]);
      }
      throw;
    }
    size_ += count;
  }

  // Moves every record to a new place in a new array of exactly size()
  // records. fill(from, to) must move-construct each from[i] at its own
  // place in `to` (every place of 0..size()-1 exactly once) and end from[i]
  // right after; it may hand the work to other threads. It may throw only
  // before it has moved a record (as when it cannot start its work), and
  // then, as when the new array cannot be had, nothing has changed.
  template <typename Fill>
  void Rearrange(Fill&& fill) {
    if (size_ == 0) return;
    Storage room(size_);
    fill(data_, room.data);
    AdoptRearranged(room);
  }

  // As Rearrange, but the new array takes memory only as it is written, and
  // fill(from, to, release) may give back the old array's memory as it goes:
  // release(a, b) once records [a, b) of `from` are ended. A fill that ends the
  // old records front to back (in every part it runs) then never holds much
  // more than one array's worth of memory.
  template <typename Fill>
  void RearrangeGivingBack(Fill&& fill) {
    if (size_ == 0) return;
    Storage room(size_, Storage::kLazily);
    fill(data_, room.data, [this](std::size_t from, std::size_t to) noexcept {
      ReleaseArrayPages(data_, capacity_ * sizeof(T), from * sizeof(T), to * sizeof(T));
    });
    AdoptRearranged(room);
  }

 private:
  // Raw room for n records, given back unless a RecordArray adopts it.
  struct Storage {
    enum Lazily { kLazily };
    explicit Storage(std::size_t n) : data(Allocate(n)), capacity(n) {}
    Storage(std::size_t n, Lazily /*lazily*/) : data(Allocate(n, false)), capacity(n) {}
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage() { Free(data, capacity); }
    T* data;
    std::size_t capacity;
  };

  static T* Allocate(std::size_t n, bool populated = true) {
    if (n == 0) return nullptr;
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    return static_cast<T*>(populated ? AllocateArray(bytes) : AllocateArrayLazily(bytes));
  }
  static void Free(T* p, std::size_t n) noexcept {
    if (p != nullptr) FreeArray(p, n * sizeof(T));
  }

  std::size_t Grown() const {
    if (capacity_ > SIZE_MAX / sizeof(T) / 2) throw std::bad_array_new_length();
    return capacity_ == 0 ? 1 : 2 * capacity_;
  }

  // Takes over room whose first n places hold records.
  void Adopt(Storage& room, std::size_t n) noexcept {
    std::destroy(data_, data_ + size_);
    Free(data_, capacity_);
    data_ = std::exchange(room.data, nullptr);
    size_ = n;
    capacity_ = room.capacity;
  }

  // Takes over room that a rearrangement filled with every record, the old
  // records having been ended.
  void AdoptRearranged(Storage& room) noexcept {
    Free(data_, capacity_);
    data_ = std::exchange(room.data, nullptr);
    capacity_ = size_;
  }

  // The records move into the first places of room, which this array adopts.
  void MoveAllInto(Storage& room) noexcept {
    std::uninitialized_move_n(data_, size_, room.data);
    Adopt(room, size_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
