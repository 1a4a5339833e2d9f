/*
 * Expands a short byte string into a whole record file, the same one each time for the same recipe
 * and format. ExpandRecipe reads the header and the templates through one RecipeReader, lays out
 * the records and the tail, and then lets the remaining bytes overwrite single places. The order
 * of the reads is the recipe format itself: changing it gives existing inputs another meaning.
 */
#include "FileRecipe.h"

#include <algorithm>
#include <cstring>

#include "RecordFile.h"
#include "RecordLayout.h"

namespace {

// The number each record gets lies in its last four bytes in both formats.
static_assert(CarFileRecord::Price.End() == CarFileRecord::kSize);
static_assert(RequestFileRecord::Budget.End() == RequestFileRecord::kSize);

constexpr std::size_t kMaxTemplates = 8;

// Reads the recipe from the front; past its end every byte is 0.
class RecipeReader {
 public:
  explicit RecipeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : (at_++, 0); }
  std::uint32_t Uint32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{Byte()} << (8 * i);
    return value;
  }
  std::int16_t Int16() {
    // The low byte is read in a statement of its own because the operands of | may be evaluated in
    // either order. FE FF gives -2.
    const std::uint16_t low = Byte();
    return static_cast<std::int16_t>(low | static_cast<std::uint16_t>(Byte() << 8));
  }
  bool AtEnd() const { return at_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A place near the read-ahead and batch ends, where a loader is most likely
// to slip.
std::int64_t Anchor(std::uint8_t a, const RecipeFormat& format) {
  // 0 to 15 count read-aheads and 16 to 23 give 1 to 8 batches: a = 27 is three read-aheads, a =
  // 40 one batch, 16384 records.
  const std::size_t k = a % 24;
  return static_cast<std::int64_t>(k < 16 ? k * format.recordsPerRefill
                                          : (k - 15) * kLoaderBatchRecords);
}

std::size_t Place(RecipeReader& in, const RecipeFormat& format, std::size_t most) {
  const std::int64_t anchor = Anchor(in.Byte(), format);
  // Signed, so that a delta below the anchor can go negative and be clamped: anchor 0 with delta
  // -5 gives 0, one batch with delta -1 gives 16383.
  const std::int64_t place = anchor + in.Int16();
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(place, 0, static_cast<std::int64_t>(most)));
}

// splitmix64: every seed and record number gives a well-spread choice.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

void AddToLastInt32(std::uint8_t* record, std::size_t recordSize, std::uint32_t add) {
  std::uint8_t* p = record + recordSize - 4;
  std::uint32_t value = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                        std::uint32_t{p[3]} << 24;
  // Unsigned, so the sum wraps: a stored -1 plus 1 becomes 0.
  value += add;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

RecipeFormat CarRecipeFormat() {
  return {CarFileRecord::kSize, RecordsPerRefill(CarFileRecord::kSize)};
}

RecipeFormat RequestRecipeFormat() {
  return {RequestFileRecord::kSize, RecordsPerRefill(RequestFileRecord::kSize)};
}

std::vector<std::uint8_t> ExpandRecipe(std::span<const std::uint8_t> recipe,
                                       const RecipeFormat& format) {
  const std::size_t size = format.recordSize;
  RecipeReader in(recipe);
  const std::uint64_t seed = in.Uint32();
  const std::size_t records = Place(in, format, kMaxRecipeRecords);
  const std::size_t tail = in.Byte() % size;
  const std::size_t templateCount = in.Byte() % kMaxTemplates + 1;
  std::vector<std::uint8_t> templates(templateCount * size);
  for (std::uint8_t& byte : templates) byte = in.Byte();

  std::vector<std::uint8_t> file(records * size + tail);
  const auto record = [&](std::size_t k) {
    // The seed fills the upper half and k, at most kMaxRecipeRecords, the lower, so no two pairs
    // share an input to Mix.
    const std::size_t pick = templateCount == 1 ? 0 : Mix(seed << 32 | k) % templateCount;
    return templates.data() + pick * size;
  };
  for (std::size_t k = 0; k < records; ++k) {
    std::uint8_t* to = file.data() + k * size;
    std::memcpy(to, record(k), size);
    // Added to the copy, after memcpy: the template must stay as it was for later records.
    AddToLastInt32(to, size, static_cast<std::uint32_t>(k));
  }
  // An empty file may have no storage at all: nothing to hand to memcpy.
  if (tail > 0) std::memcpy(file.data() + records * size, record(records), tail);

  while (!in.AtEnd()) {
    // The limit is records, not records - 1, so that a poke can reach the tail.
    const std::size_t k = Place(in, format, records);
    const std::size_t at = k * size + in.Byte() % size;
    const std::uint8_t value = in.Byte();
    // A place past the tail's end is dropped, after its five bytes are read so that the next poke
    // starts in step. With two 56-byte records and a tail of 4, byte 3 of record 2 is offset 115
    // and is set; byte 4 is not.
    if (at < file.size()) file[at] = value;
  }
  return file;
}
