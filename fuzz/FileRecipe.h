#pragma once

// A record file described in a few bytes, so that the fuzzers can reach files
// far larger than their inputs: past the file layer's read-ahead, past the
// loaders' batches and into the appends made on several threads. Every byte
// string is a recipe; bytes missing at its end read as 0.
//
//   offset  size
//   0       4     seed (little-endian): picks each record's template
//   4       1     count anchor a: a % 24 below 16 is (a % 24) read-aheads of
//                 records, otherwise (a % 24 - 15) loader batches of records
//   5       2     count delta (little-endian, signed): records = anchor + delta,
//                 clamped to 0 .. kMaxRecipeRecords
//   7       1     tail t: after the records, t % record size bytes of one more
//   8       1     templates n: n % 8 + 1 records follow, the file's templates
//   9       ...   the templates, then pokes of 5 bytes each until the end:
//                 the record (an anchor byte and a signed delta, as the count,
//                 but any record or the tail), the byte within it (% record
//                 size) and the value put there
//
// Record k is a copy of the template the seed picks for it, with k added to
// its last four bytes (the price or the budget), so that no two neighbouring
// records are alike and a record read twice or skipped shows; the pokes come
// last. The tail is cut from the template of the record after the last.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "GetFail.h"

// What one format's files look like to the recipe.
struct RecipeFormat {
  std::size_t recordSize;
  std::size_t recordsPerRefill;  // the file layer's read-ahead
};

RecipeFormat CarRecipeFormat();
RecipeFormat RequestRecipeFormat();

// The loaders append a batch of this many records at a time.
inline constexpr std::size_t kLoaderBatchRecords = kRecordsPerBatch;

// Three batches: a first, middle and last batch many read-aheads long, and
// still about an input a second under AddressSanitizer at worst.
inline constexpr std::size_t kMaxRecipeRecords = 3 * kLoaderBatchRecords;

// The file the recipe describes.
std::vector<std::uint8_t> ExpandRecipe(std::span<const std::uint8_t> recipe,
                                       const RecipeFormat& format);
