#include "StringGridModel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "Cp1251.h"

namespace {

// Below this the dead bytes are not worth a copy of the live ones.
constexpr std::size_t kMinDeadBytesToCompact = 64 * 1024;

// What an empty line shows: a blank that still takes its column.
constexpr std::string_view kEmptyLine = " ";

// Texts up to this size are kept up to their NUL and cut into cells only when
// drawn; longer ones are cut at once, so a huge text costs no more than what
// reaches its cells.
constexpr std::size_t kSplitOnStoreAbove = 256;

// Bytes of a row text worth keeping. A row longer than 4 GiB keeps its first
// 4 GiB.
std::size_t KeptSize(std::string_view text) {
  std::size_t size = text.size();
  if (size > kSplitOnStoreAbove) {
    size = SplitRowText(text).used;
  } else if (size > 0) {
    if (const void* nul = std::memchr(text.data(), '\0', size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
    }
  }
  return std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max());
}

}  // namespace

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

StringGridModel::StringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void StringGridModel::SetRowCount(int rows) {
  const int dataRows = std::max(rows, 1) - 1;
  if (dataRows == dataRows_) return;
  // Changes owed are told about the rows they were made to.
  FlushChanges();
  if (dataRows > dataRows_) {
    beginInsertRows(QModelIndex(), dataRows_, dataRows - 1);
    dataRows_ = dataRows;
    endInsertRows();
    return;
  }
  beginRemoveRows(QModelIndex(), dataRows, dataRows_ - 1);
  dataRows_ = dataRows;
  source_.count = std::min(source_.count, dataRows);
  writtenOverSource_.erase(writtenOverSource_.lower_bound(dataRows), writtenOverSource_.end());
  ForgetMadeRows();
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
  const std::size_t size = KeptSize(text);
  if (source_.append != nullptr) {
    // The text may lie in a row made or written before: copied first.
    std::string kept(text.substr(0, size));
    writtenOverSource_[row - 1] = std::move(kept);
    made_[i % made_.size()].dataRow = -1;
    NoteChanged(row);
    return;
  }
  // A text taken from the arena would move under the copy below.
  const std::less<const char*> before;
  if (size > 0 && !before(text.data(), arena_.data()) &&
      before(text.data(), arena_.data() + arena_.size())) {
    const std::string copy(text.substr(0, size));
    SetRowText(row, copy);
    return;
  }
  if (i == offsets_.size()) {
    // Rows written in order, as the views write them.
    offsets_.push_back(0);
    lengths_.push_back(0);
  } else if (i > offsets_.size()) {
    offsets_.resize(i + 1, 0);
    lengths_.resize(i + 1, 0);
  }
  const std::size_t oldSize = lengths_[i];
  const std::uint64_t oldOffset = offsets_[i];
  if (size <= oldSize) {
    // A text no longer than the row's old one takes its place.
    deadBytes_ += oldSize - size;
    if (size > 0) {
      std::memcpy(arena_.data() + oldOffset, text.data(), size);
    }
  } else {
    if (oldSize > 0 && oldOffset + oldSize == arena_.size()) {
      // The last text in the arena grows where it lies.
      arena_.resize(oldOffset);
    } else {
      deadBytes_ += oldSize;
      offsets_[i] = arena_.size();
    }
    arena_.insert(arena_.end(), text.data(), text.data() + size);
  }
  lengths_[i] = static_cast<std::uint32_t>(size);
  CompactIfWasteful();
  NoteChanged(row);
}

void StringGridModel::NoteChanged(int row) {
  changedFirst_ = changedFirst_ > changedLast_ ? row - 1 : std::min(changedFirst_, row - 1);
  changedLast_ = std::max(changedLast_, row - 1);
  if (!flushPosted_) {
    flushPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          flushPosted_ = false;
          FlushChanges();
        },
        Qt::QueuedConnection);
  }
}

void StringGridModel::FlushChanges() {
  // Rows may have gone since they were written.
  const int last = std::min(changedLast_, dataRows_ - 1);
  const int first = changedFirst_;
  changedFirst_ = 0;
  changedLast_ = -1;
  if (first > last) return;
  emit dataChanged(index(first, 0), index(last, kColumns - 1), {Qt::DisplayRole});
}

void StringGridModel::SetRowSource(RowSource source) {
  source_ = std::move(source);
  source_.count = source_.append != nullptr ? std::clamp(source_.count, 0, dataRows_) : 0;
  writtenOverSource_.clear();
  ForgetMadeRows();
  offsets_.clear();
  lengths_.clear();
  LargeVector<char>().swap(arena_);
  deadBytes_ = 0;
  changedFirst_ = 0;
  changedLast_ = -1;
  if (dataRows_ > 0) {
    emit dataChanged(index(0, 0), index(dataRows_ - 1, kColumns - 1), {Qt::DisplayRole});
  }
}

void StringGridModel::ForgetMadeRows() const {
  for (MadeRow& row : made_) row.dataRow = -1;
}

std::string_view StringGridModel::StoredText(int dataRow) const {
  const auto i = static_cast<std::size_t>(dataRow);
  if (dataRow < 0 || i >= offsets_.size() || lengths_[i] == 0) return {};
  return std::string_view(arena_.data() + offsets_[i], lengths_[i]);
}

std::string_view StringGridModel::RowText(int dataRow) const {
  if (source_.append == nullptr) return StoredText(dataRow);
  if (dataRow < 0 || dataRow >= source_.count) {
    const auto written = writtenOverSource_.find(dataRow);
    return written != writtenOverSource_.end() ? std::string_view(written->second)
                                               : std::string_view();
  }
  if (!writtenOverSource_.empty()) {
    const auto written = writtenOverSource_.find(dataRow);
    if (written != writtenOverSource_.end()) return written->second;
  }
  MadeRow& made = made_[static_cast<std::size_t>(dataRow) % made_.size()];
  if (made.dataRow != dataRow) {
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
  if (source_.append == nullptr) return StoredText(dataRow);
  if (!writtenOverSource_.empty()) {
    const auto written = writtenOverSource_.find(dataRow);
    if (written != writtenOverSource_.end()) return written->second;
  }
  if (dataRow >= source_.count) return {};
  scratch.clear();
  source_.append(source_.records.get(), dataRow, scratch);
  return scratch;
}

std::string_view StringGridModel::CellBytes(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 1 || row > dataRows_) return {};
  const RowLines lines = SplitRowText(RowText(row - 1));
  if (col >= lines.count) return {};
  const std::string_view line = lines.line[static_cast<std::size_t>(col)];
  return line.empty() ? kEmptyLine : line;
}

QString StringGridModel::Cell(int col, int row) const {
  if (row == 0) return Heading(col);
  return FromCp1251(CellBytes(col, row));
}

std::size_t StringGridModel::ArenaBytes() const {
  return arena_.size();
}

void StringGridModel::CompactIfWasteful() {
  const std::size_t live = arena_.size() - deadBytes_;
  if (live == 0) {
    // Nothing left: give the memory back. The offsets of empty rows are never
    // read, so they may point anywhere.
    if (arena_.capacity() > 0) LargeVector<char>().swap(arena_);
    deadBytes_ = 0;
    return;
  }
  if (deadBytes_ < kMinDeadBytesToCompact || deadBytes_ <= live) return;
  LargeVector<char> fresh;
  fresh.reserve(live);
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    const std::uint64_t from = offsets_[i];
    offsets_[i] = fresh.size();
    if (lengths_[i] == 0) continue;
    const char* const text = arena_.data() + from;
    fresh.insert(fresh.end(), text, text + lengths_[i]);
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
