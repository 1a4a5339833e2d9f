#include "RowSource.h"

RowLines SplitRowText(std::string_view text) {
  RowLines lines;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  const char* lineStart = p;
  // One pass; most bytes are above CR and cost a single comparison.
  while (p != end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c > '\r' || (c != '\r' && c != '\n' && c != '\0')) {
      ++p;
      continue;
    }
    if (c == '\0') break;
    lines.line[static_cast<std::size_t>(lines.count++)] =
        std::string_view(lineStart, static_cast<std::size_t>(p - lineStart));
    if (lines.count == RowLines::kMaxLines) {
      // The break after the last kept line stays: without it an empty last
      // line would be a break at the very end, which makes no line.
      lines.used = static_cast<std::size_t>(p - begin) + 1;
      return lines;
    }
    ++p;
    if (c == '\r' && p != end && *p == '\n') ++p;
    lineStart = p;
  }
  // A break at the very end makes no further line.
  if (p != lineStart) {
    lines.line[static_cast<std::size_t>(lines.count++)] =
        std::string_view(lineStart, static_cast<std::size_t>(p - lineStart));
  }
  lines.used = static_cast<std::size_t>(p - begin);
  return lines;
}

std::string_view CellOf(const RowLines& lines, int col) {
  if (col < 0 || col >= lines.count) return {};
  const std::string_view line = lines.line[static_cast<std::size_t>(col)];
  // A blank that still takes its column.
  return line.empty() ? std::string_view(" ") : line;
}

std::string_view RowSource::Text(std::int32_t index, std::string& scratch) const {
  scratch.clear();
  if (append == nullptr || index < 0 || index >= count) return {};
  append(records.get(), index, scratch);
  return scratch;
}
