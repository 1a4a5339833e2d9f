#include "StringGridModel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Cp1251.h"

namespace {

// Below this the dead bytes are not worth a copy of the live ones.
constexpr std::size_t kMinDeadBytesToCompact = 64 * 1024;

// What an empty line shows: a blank that still takes its column.
constexpr std::string_view kEmptyLine = " ";

}  // namespace

RowLines SplitRowText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  RowLines lines;
  std::size_t pos = 0;
  while (pos < text.size() && lines.count < RowLines::kMaxLines) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    lines.line[static_cast<std::size_t>(lines.count++)] = text.substr(start, pos - start);
    if (pos < text.size()) {
      const bool cr = text[pos] == '\r';
      ++pos;
      if (cr && pos < text.size() && text[pos] == '\n') ++pos;
    }
  }
  lines.used = pos;
  return lines;
}

StringGridModel::StringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void StringGridModel::SetRowCount(int rows) {
  const int dataRows = std::max(rows, 1) - 1;
  if (dataRows == dataRows_) return;
  if (dataRows > dataRows_) {
    beginInsertRows(QModelIndex(), dataRows_, dataRows - 1);
    dataRows_ = dataRows;
    endInsertRows();
    return;
  }
  beginRemoveRows(QModelIndex(), dataRows, dataRows_ - 1);
  dataRows_ = dataRows;
  const auto kept = static_cast<std::size_t>(dataRows);
  if (offsets_.size() > kept) {
    for (std::size_t i = kept; i < lengths_.size(); ++i) deadBytes_ += lengths_[i];
    offsets_.resize(kept);
    lengths_.resize(kept);
    if (offsets_.capacity() > 4 * kept + 1024) {
      offsets_.shrink_to_fit();
      lengths_.shrink_to_fit();
    }
  }
  CompactIfWasteful();
  endRemoveRows();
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

void StringGridModel::SetRowText(int row, std::string_view text) {
  if (row < 1 || row > dataRows_) return;
  const auto i = static_cast<std::size_t>(row - 1);
  // Only the part that reaches a cell is kept; a row longer than 4 GiB keeps
  // its first 4 GiB.
  const std::size_t size =
      std::min<std::size_t>(SplitRowText(text).used, std::numeric_limits<std::uint32_t>::max());
  if (i >= offsets_.size()) {
    offsets_.resize(i + 1, 0);
    lengths_.resize(i + 1, 0);
  }
  const std::size_t oldSize = lengths_[i];
  const std::size_t oldEnd = offsets_[i] + oldSize;
  if (size <= oldSize) {
    // Every view rewrites every row, mostly with the same text: overwrite.
    deadBytes_ += oldSize - size;
  } else if (oldSize > 0 && oldEnd == arena_.size()) {
    // The last text in the arena grows where it lies.
    arena_.resize(offsets_[i] + size);
  } else {
    deadBytes_ += oldSize;
    offsets_[i] = arena_.size();
    arena_.resize(arena_.size() + size);
  }
  if (size > 0) std::memcpy(arena_.data() + offsets_[i], text.data(), size);
  lengths_[i] = static_cast<std::uint32_t>(size);
  CompactIfWasteful();
  const QModelIndex first = index(row - 1, 0);
  emit dataChanged(first, first.siblingAtColumn(kColumns - 1), {Qt::DisplayRole});
}

void StringGridModel::SetAllRowTexts(const RowTextSource& source) {
  if (dataRows_ == 0) return;
  const auto rows = static_cast<std::size_t>(dataRows_);
  // Built aside and swapped in, so a source that throws leaves the old rows.
  std::vector<std::uint64_t> offsets(rows, 0);
  std::vector<std::uint32_t> lengths(rows, 0);
  std::vector<char> arena;
  // The last texts are the best guess for the new ones: the views show the
  // same lists again and again.
  arena.reserve(arena_.size() - deadBytes_);
  std::string text;
  for (std::size_t i = 0; i < rows && source; ++i) {
    text.clear();
    source(static_cast<std::int32_t>(i), text);
    const std::size_t size =
        std::min<std::size_t>(SplitRowText(text).used, std::numeric_limits<std::uint32_t>::max());
    offsets[i] = arena.size();
    lengths[i] = static_cast<std::uint32_t>(size);
    arena.insert(arena.end(), text.data(), text.data() + size);
  }
  // Doubling may have left up to half the arena unused.
  if (arena.capacity() - arena.size() > arena.size() / 4 + 4096) arena.shrink_to_fit();
  offsets_.swap(offsets);
  lengths_.swap(lengths);
  arena_.swap(arena);
  deadBytes_ = 0;
  emit dataChanged(index(0, 0), index(dataRows_ - 1, kColumns - 1), {Qt::DisplayRole});
}

std::string_view StringGridModel::StoredText(int dataRow) const {
  const auto i = static_cast<std::size_t>(dataRow);
  if (dataRow < 0 || i >= offsets_.size()) return {};
  return std::string_view(arena_.data() + offsets_[i], lengths_[i]);
}

std::string_view StringGridModel::CellBytes(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 1 || row > dataRows_) return {};
  const RowLines lines = SplitRowText(StoredText(row - 1));
  if (col >= lines.count) return {};
  const std::string_view line = lines.line[static_cast<std::size_t>(col)];
  return line.empty() ? kEmptyLine : line;
}

QString StringGridModel::Cell(int col, int row) const {
  if (row == 0) return Heading(col);
  return FromCp1251(CellBytes(col, row));
}

void StringGridModel::CompactIfWasteful() {
  const std::size_t live = arena_.size() - deadBytes_;
  if (live == 0) {
    // Nothing left: give the memory back.
    std::vector<char>().swap(arena_);
    std::fill(offsets_.begin(), offsets_.end(), 0);
    deadBytes_ = 0;
    return;
  }
  if (deadBytes_ < kMinDeadBytesToCompact || deadBytes_ <= live) return;
  std::vector<char> fresh;
  fresh.reserve(live);
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    const std::uint64_t from = offsets_[i];
    offsets_[i] = fresh.size();
    fresh.insert(fresh.end(), arena_.begin() + static_cast<std::ptrdiff_t>(from),
                 arena_.begin() + static_cast<std::ptrdiff_t>(from + lengths_[i]));
  }
  arena_.swap(fresh);
  deadBytes_ = 0;
}

int StringGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : dataRows_;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.model() != this) return QVariant();
  if (index.row() < 0 || index.row() >= dataRows_ || index.column() < 0 ||
      index.column() >= kColumns) {
    return QVariant();
  }
  return FromCp1251(CellBytes(index.column(), index.row() + 1));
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
