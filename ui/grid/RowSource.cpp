#include "RowSource.h"

#include <algorithm>
#include <cstring>

namespace {

// Most bytes lie above CR and cost a single comparison.
bool EndsNoLine(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > '\r' || (byte != '\r' && byte != '\n' && byte != '\0');
}

// Whether one of the eight bytes at `p` is CR or below, as every line break
// and NUL is; checked in one word.
bool MayEndLineIn8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  constexpr std::uint64_t kEach = 0x0101010101010101;
  return ((bytes - kEach * ('\r' + 1)) & ~bytes & (kEach * 0x80)) != 0;
}

}  // namespace

RowLines SplitRowText(std::string_view text) {
  RowLines lines;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Eight bytes a step over those that end no line, so a megabyte-long line
    // costs what its copy does; near a break, one byte a step.
    if (at + 8 <= text.size() && !MayEndLineIn8(text.data() + at)) {
      at += 8;
      continue;
    }
    const std::size_t stop = std::min(at + 8, text.size());
    while (at < stop && EndsNoLine(text[at])) ++at;
    if (at == stop) continue;
    const char c = text[at];
    if (c == '\0') break;
    lines.line[lines.count++] = text.substr(start, at - start);
    if (lines.count == RowLines::kMaxLines) {
      // The break after the last kept line stays: without it an empty last
      // line would be a break at the very end, which makes no line.
      lines.used = at + 1;
      return lines;
    }
    at += c == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    start = at;
  }
  // A break at the very end makes no further line.
  if (at != start) lines.line[lines.count++] = text.substr(start, at - start);
  lines.used = at;
  return lines;
}

std::string_view CellOf(const RowLines& lines, int col) {
  if (col < 0 || col >= lines.count) return {};
  // A blank that still takes its column.
  return lines.line[col].empty() ? std::string_view(" ") : lines.line[col];
}

std::string_view RowSource::Text(std::int32_t index, std::string& scratch) const {
  scratch.clear();
  if (append == nullptr || index < 0 || index >= count) return {};
  append(records.get(), index, scratch);
  return scratch;
}
