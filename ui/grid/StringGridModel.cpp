/*
 * Serves a table to an item view through a window over consecutive data rows, with row texts made
 * on demand. A cell request turns its model row into a grid row by adding the window's start, gets
 * the row's text from a small cache or the row source, cuts it at line breaks and decodes one
 * piece. The row count has to be set before the source, because the source's own count is cut to
 * it when it is given.
 */
#include "StringGridModel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "Cp1251.h"

namespace {

// What an empty line shows: a blank that still takes its column.
constexpr std::string_view kEmptyLine = " ";

}  // namespace

// The lines are views into `text` and last only as long as its bytes. "a\r\nb\r" gives "a" and "b"
// with used 5.
RowLines SplitRowText(std::string_view text) {
  RowLines lines;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  const char* lineStart = p;
  // One pass; most bytes are above CR and cost a single comparison.
  while (p != end) {
    // As a signed char, bytes from 0x80 up would be negative and miss the quick first comparison.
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
    // A NUL also leads here, so "a\0b" keeps "a" with used 1.
    lines.line[static_cast<std::size_t>(lines.count++)] =
        std::string_view(lineStart, static_cast<std::size_t>(p - lineStart));
  }
  lines.used = static_cast<std::size_t>(p - begin);
  return lines;
}

StringGridModel::StringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void StringGridModel::SetRowCount(int rows) {
  const int dataRows = std::max(rows, 1) - 1;
  if (dataRows == dataRows_) return;
  Resize(dataRows, windowLimit_, first_);
}

void StringGridModel::SetWindowLimit(int rows) {
  Resize(dataRows_, std::max(rows, 1), 0);
}

void StringGridModel::MoveWindow(int first) {
  // WindowRows() never exceeds dataRows_, so the upper bound is never negative; with no rows it is
  // 0 and the next line returns before index(0, 0) is needed.
  first = std::clamp(first, 0, dataRows_ - WindowRows());
  if (first == first_) return;
  first_ = first;
  emit dataChanged(index(0, 0), index(WindowRows() - 1, kColumns - 1), {Qt::DisplayRole});
}

// Rows come and go at the end of the view's rows, wherever the window stands. With 10 data rows, a
// limit of 4 and first 6, shrinking to 8 rows still shows 4 but pulls first back to 4, so only
// dataChanged is sent.
void StringGridModel::Resize(int dataRows, int limit, int first) {
  const int shownBefore = WindowRows();
  const int shown = std::min(dataRows, limit);
  first = std::clamp(first, 0, dataRows - shown);
  const bool moved = first != first_;
  const auto apply = [&] {
    if (dataRows < dataRows_) {
      // Cutting the count for good keeps lost rows empty if the list grows again.
      source_.count = std::min(source_.count, dataRows);
      ForgetMadeRows();
    }
    dataRows_ = dataRows;
    windowLimit_ = limit;
    first_ = first;
  };
  if (shown > shownBefore) {
    // rowCount() reads the fields that apply() sets, so they may change only between the begin and
    // end calls.
    beginInsertRows(QModelIndex(), shownBefore, shown - 1);
    apply();
    endInsertRows();
  } else if (shown < shownBefore) {
    beginRemoveRows(QModelIndex(), shown, shownBefore - 1);
    apply();
    endRemoveRows();
  } else {
    apply();
  }
  // The rows the view kept now show other data rows.
  if (moved && shown > 0) {
    emit dataChanged(index(0, 0), index(shown - 1, kColumns - 1), {Qt::DisplayRole});
  }
}

void StringGridModel::SetHeading(int col, const QString& text) {
  if (col < 0 || col >= kColumns) return;
  headings_[static_cast<std::size_t>(col)] = text;
  emit headerDataChanged(Qt::Horizontal, col, col);
}

QString StringGridModel::Heading(int col) const {
  if (col < 0 || col >= kColumns) return QString();
  return headings_[static_cast<std::size_t>(col)];
}

void StringGridModel::SetRowSource(RowSource source) {
  source_ = std::move(source);
  source_.count = source_.append != nullptr ? std::clamp(source_.count, 0, dataRows_) : 0;
  // The cache knows a row by its number alone, so texts from the former source would pass for the
  // new one's.
  ForgetMadeRows();
  if (WindowRows() > 0) {
    emit dataChanged(index(0, 0), index(WindowRows() - 1, kColumns - 1), {Qt::DisplayRole});
  }
}

void StringGridModel::ForgetMadeRows() const {
  for (MadeRow& row : made_) row.dataRow = -1;
}

std::string_view StringGridModel::RowText(int dataRow) const {
  if (source_.append == nullptr || dataRow < 0 || dataRow >= source_.count) return {};
  // Rows 6 and 70 share slot 6, so making one drops the other.
  MadeRow& made = made_[static_cast<std::size_t>(dataRow) % made_.size()];
  if (made.dataRow != dataRow) {
    // The slot is disowned first, so that a text left half made by a throw is never taken for a
    // finished row.
    made.dataRow = -1;
    made.text.clear();
    try {
      source_.append(source_.records.get(), dataRow, made.text);
    } catch (...) {
      // A row that cannot be made now (no memory) shows empty until asked again.
      made.text.clear();
      return {};
    }
    made.dataRow = dataRow;
  }
  return made.text;
}

std::string_view StringGridModel::RowTextBytes(int row, std::string& scratch) const {
  const int dataRow = row - 1;
  if (dataRow < 0 || dataRow >= dataRows_) return {};
  if (source_.append == nullptr || dataRow >= source_.count) return {};
  scratch.clear();
  // Unlike RowText, this lets an exception from the source reach the caller.
  source_.append(source_.records.get(), dataRow, scratch);
  return scratch;
}

RowSource::RowLook StringGridModel::QuickLook(const FoldedNeedle& needle) const {
  if (source_.find == nullptr) return {};
  RowSource::RowLook look = source_.find(source_.records.get(), needle);
  if (!look) return {};
  // The count is copied into the look, which therefore answers nothing for rows past the source's.
  return [look = std::move(look), count = source_.count](std::int32_t index, std::string& scratch) {
    return index >= 0 && index < count ? look(index, scratch) : std::nullopt;
  };
}

std::string_view StringGridModel::CellBytes(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 1 || row > dataRows_) return {};
  const RowLines lines = SplitRowText(RowText(row - 1));
  if (col >= lines.count) return {};
  const std::string_view line = lines.line[static_cast<std::size_t>(col)];
  // An empty line inside the row differs from a column past its last line, which returned an empty
  // view above.
  return line.empty() ? kEmptyLine : line;
}

QString StringGridModel::Cell(int col, int row) const {
  if (row == 0) return Heading(col);
  return FromCp1251(CellBytes(col, row));
}

int StringGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : WindowRows();
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.model() != this) return QVariant();
  if (index.row() < 0 || index.row() >= WindowRows() || index.column() < 0 ||
      index.column() >= kColumns) {
    return QVariant();
  }
  // With the window at data row 100, model row 0 is grid row 101, which CellBytes turns back into
  // data row 100.
  return FromCp1251(CellBytes(index.column(), first_ + index.row() + 1));
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  if (section < 0 || section >= kColumns) return QVariant();
  return headings_[static_cast<std::size_t>(section)];
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
