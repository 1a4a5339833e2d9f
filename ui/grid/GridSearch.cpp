#include "GridSearch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Cp1251.h"
#include "Parallel.h"
#include "RowSource.h"
#include "Text.h"

namespace {

// Every byte to its capital: comparing folded bytes ignores letter case.
const std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> fold{};
  for (int b = 0; b < 256; ++b)
    fold[static_cast<std::size_t>(b)] = UpperCp1251(static_cast<unsigned char>(b));
  return fold;
}();

unsigned char Fold(char c) {
  return kFold[static_cast<unsigned char>(c)];
}

// Below this many rows a part is not worth a thread.
constexpr std::size_t kMinRowsPerPart = std::size_t{1} << 16;
// How often a part looks whether an earlier part has found a row already.
constexpr std::size_t kRowsBetweenLooks = 1024;

}  // namespace

FoldedNeedle FoldedNeedle::Typed(const QString& text) {
  // A text Windows-1251 cannot hold is looked for and never found, as a line
  // break is.
  return FoldedNeedle(ToCp1251(text).value_or("\r"));
}

FoldedNeedle::FoldedNeedle(std::string_view cp1251) : bytes_(cp1251) {
  for (char& c : bytes_) {
    if (c == '\r' || c == '\n' || c == '\0') canMatch_ = false;
    c = static_cast<char>(Fold(c));
  }
  if (bytes_.empty()) return;
  couldBeInNumber_ = canMatch_ && std::all_of(bytes_.begin(), bytes_.end(), [](char c) {
                       return c == '-' || (c >= '0' && c <= '9');
                     });
  for (int b = 0; b < 256; ++b) {
    if (kFold[static_cast<std::size_t>(b)] == static_cast<unsigned char>(bytes_[0])) {
      firstBytes_.push_back(static_cast<char>(b));
    }
  }
}

std::size_t FoldedNeedle::Earliest(std::string_view bytes) const {
  const std::size_t n = bytes_.size();
  if (n == 0 || bytes.size() < n) return bytes.size();
  const char* const text = bytes.data();
  const std::size_t lastStart = bytes.size() - n;
  // The earliest place the text occurs: memchr finds each candidate start
  // far faster than a look at every byte.
  std::size_t hit = bytes.size();
  for (const char first : firstBytes_) {
    std::size_t at = 0;
    while (at <= lastStart && at < hit) {
      const void* found = std::memchr(text + at, first, lastStart + 1 - at);
      if (found == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const char*>(found) - text);
      std::size_t k = 1;
      while (k < n && Fold(text[at + k]) == static_cast<unsigned char>(bytes_[k])) ++k;
      if (k == n) {
        hit = std::min(hit, at);
        break;
      }
      ++at;
    }
  }
  return hit;
}

std::optional<int> FoldedNeedle::FindInRow(std::string_view rowText) const {
  if (!canMatch_) return std::nullopt;
  const std::size_t hit = Earliest(rowText);
  if (hit == rowText.size()) return std::nullopt;
  const char* const text = rowText.data();
  // The text holds no line break nor NUL, so it lies within one line; the
  // grid shows that line when it starts before the shown part's end.
  const RowLines lines = SplitRowText(rowText);
  if (hit >= lines.used) return std::nullopt;
  int col = 0;
  while (col + 1 < lines.count && lines.line[static_cast<std::size_t>(col + 1)].data() - text <=
                                      static_cast<std::ptrdiff_t>(hit)) {
    ++col;
  }
  return col;
}

std::optional<FoundCell> FindRow(const RowSource& source, int dataRows, const FoldedNeedle& needle,
                                 int from, FindDirection direction) {
  const int rows = std::max(dataRows, 0);
  if (rows <= 0 || needle.Empty() || !needle.CanMatch()) return std::nullopt;
  from = std::clamp(from, 0, rows);
  const bool forward = direction == FindDirection::Forward;
  // Going backward, "before the first row" is after the last one.
  const int start = forward ? from : (from == 0 ? rows + 1 : from);
  // The k-th row looked at, k from 0 to rows - 1.
  const auto rowAt = [&](std::size_t k) {
    const int step = static_cast<int>(k % static_cast<std::size_t>(rows));
    if (forward) return (start + step) % rows + 1;
    const int row = start - 1 - step;
    return row >= 1 ? row : row + rows;
  };

  // The source's own look when it has one: the same answers without making
  // every row's text.
  const std::int32_t made = std::clamp(source.count, 0, rows);
  const RowSource::RowLook quick =
      source.find != nullptr ? source.find(source.records.get(), needle) : RowSource::RowLook();
  const auto columnIn = [&](int row, std::string& scratch) -> std::optional<int> {
    // Rows past the source's are empty: nothing is found there.
    if (row - 1 >= made || source.append == nullptr) return std::nullopt;
    if (quick) return quick(row - 1, scratch);
    return needle.FindInRow(source.Text(row - 1, scratch));
  };

  const auto total = static_cast<std::size_t>(rows);
  const int parts = PartsFor(total, kMinRowsPerPart);
  std::atomic<std::size_t> best{total};
  std::vector<int> columns(static_cast<std::size_t>(parts), 0);
  RunParts(parts, [&](int part) {
    const std::size_t begin = PartBegin(total, parts, part);
    const std::size_t end = PartEnd(total, parts, part);
    std::string scratch;
    for (std::size_t k = begin; k < end; ++k) {
      if ((k - begin) % kRowsBetweenLooks == 0 && best.load(std::memory_order_relaxed) < begin) {
        return;
      }
      const std::optional<int> col = columnIn(rowAt(k), scratch);
      if (!col) continue;
      columns[static_cast<std::size_t>(part)] = *col;
      std::size_t seen = best.load(std::memory_order_relaxed);
      while (k < seen && !best.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
      }
      return;
    }
  });
  const std::size_t found = best.load();
  if (found == total) return std::nullopt;
  int part = 0;
  while (PartEnd(total, parts, part) <= found) ++part;
  const int row = rowAt(found);
  const bool wrapped = forward ? row <= from : row >= start;
  return FoundCell{row, columns[static_cast<std::size_t>(part)], wrapped};
}
