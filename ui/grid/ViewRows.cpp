#include "ViewRows.h"

#include <string_view>

#include "Parallel.h"

namespace {

// Below this many texts a part is not worth a thread.
constexpr std::size_t kMinTextsPerPart = std::size_t{1} << 16;
// What a plain text holds none of.
constexpr std::string_view kNotPlain("\r\n\0", 3);

}  // namespace

std::vector<std::uint8_t> MarkTexts(const TextStore& texts, const FoldedNeedle& needle) {
  const std::size_t count = texts.Count();
  std::vector<std::uint8_t> marks(count, 0);
  const int parts = PartsFor(count, kMinTextsPerPart);
  RunParts(parts, [&](int part) {
    const std::size_t end = PartEnd(count, parts, part);
    for (std::size_t id = PartBegin(count, parts, part); id < end; ++id) {
      const std::string_view text = texts[static_cast<TextId>(id)];
      if (text.find_first_of(kNotPlain) != std::string_view::npos) {
        marks[id] = kTextNotPlain;
      } else if (needle.In(text)) {
        marks[id] = kTextHoldsNeedle;
      }
    }
  });
  return marks;
}
