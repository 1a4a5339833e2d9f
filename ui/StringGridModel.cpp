#include "StringGridModel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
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
  // A text taken from an arena would move under the copy below.
  const std::less<const char*> before;
  for (const LargeVector<char>& arena : arenas_) {
    if (size > 0 && !before(text.data(), arena.data()) &&
        before(text.data(), arena.data() + arena.size())) {
      const std::string copy(text.substr(0, size));
      SetRowText(row, copy);
      return;
    }
  }
  if (i == offsets_.size()) {
    // Rows written in order, as the views write them.
    offsets_.push_back(0);
    lengths_.push_back(0);
  } else if (i > offsets_.size()) {
    offsets_.resize(i + 1, 0);
    lengths_.resize(i + 1, 0);
  }
  LargeVector<char>& first = arenas_[0];
  const std::size_t oldSize = lengths_[i];
  const std::uint64_t oldPlace = offsets_[i];
  if (size <= oldSize) {
    // Every view rewrites every row, mostly with the same text: overwrite.
    deadBytes_ += oldSize - size;
    if (size > 0) {
      std::memcpy(BytesAt(oldPlace), text.data(), size);
    }
  } else {
    if (oldSize > 0 && oldPlace + oldSize == first.size()) {
      // The last text in the first arena grows where it lies.
      first.resize(oldPlace);
    } else {
      deadBytes_ += oldSize;
      offsets_[i] = Place(0, first.size());
    }
    first.insert(first.end(), text.data(), text.data() + size);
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
  for (LargeVector<char>& arena : arenas_) LargeVector<char>().swap(arena);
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

void StringGridModel::SetAllRowTexts(const RowTextSource& source) {
  source_ = RowSource();
  writtenOverSource_.clear();
  ForgetMadeRows();
  if (dataRows_ == 0) return;
  const auto rows = static_cast<std::size_t>(dataRows_);
  // The rows are rebuilt in the grid's own buffers: a view shows the same
  // list again and again, and reusing the memory spares both a second copy of
  // every text and the cost of fresh pages. The members stay empty meanwhile,
  // so a source that changes the grid finds nothing half-written.
  LargeVector<std::uint64_t> offsets = std::move(offsets_);
  LargeVector<std::uint32_t> lengths = std::move(lengths_);
  Arenas arenas = std::move(arenas_);
  offsets_.clear();
  lengths_.clear();
  for (std::size_t a = 0; a < arenas.size(); ++a) {
    arenas_[a].clear();
    arenas[a].clear();
  }
  deadBytes_ = 0;

  const int parts = source ? PartsFor(rows, kRowsPerPart) : 1;
  // Rows of each part written so far, and the first part that failed: the
  // parts after it stop early, as their rows will not be shown.
  std::array<std::size_t, kMaxParts> written{};
  std::atomic<int> failedPart{kMaxParts};
  const auto makePart = [&](int part) {
    const auto p = static_cast<std::size_t>(part);
    const std::size_t begin = PartBegin(rows, parts, part);
    const std::size_t end = PartEnd(rows, parts, part);
    LargeVector<char>& arena = arenas[p];
    // Rows are gathered in a small buffer and go to the arena in batches.
    constexpr std::size_t kBatchBytes = 64 * 1024;
    constexpr std::size_t kSampleRows = 4096;
    std::string batch;
    std::size_t done = begin;     // rows made, in the arena or the batch
    std::size_t doneBytes = 0;    // the batch's bytes of those rows
    std::size_t flushed = begin;  // rows made and in the arena
    const auto flush = [&] {
      arena.insert(arena.end(), batch.data(), batch.data() + doneBytes);
      batch.clear();
      doneBytes = 0;
      flushed = done;
    };
    try {
      batch.reserve(kBatchBytes + 1024);
      for (std::size_t row = begin; row < end && source; ++row) {
        if (row % 1024 == 0 && failedPart.load(std::memory_order_relaxed) < part) break;
        source(static_cast<std::int32_t>(row), batch);
        const std::size_t size = KeptSize(std::string_view(batch).substr(doneBytes));
        batch.resize(doneBytes + size);
        offsets[row] = Place(p, arena.size() + doneBytes);
        lengths[row] = static_cast<std::uint32_t>(size);
        doneBytes = batch.size();
        done = row + 1;
        if (done - begin == kSampleRows && end - begin > kSampleRows) {
          // Without room kept from before, the first rows tell the size, so
          // the arena is not grown again and again.
          const std::size_t guess =
              (arena.size() + doneBytes) / kSampleRows * (end - begin) / 8 * 9;
          if (guess > arena.capacity()) arena.reserve(guess);
        }
        if (doneBytes >= kBatchBytes) flush();
      }
      flush();
    } catch (...) {
      // The rows made before the failure are kept where that is possible.
      try {
        flush();
      } catch (...) {
      }
      written[p] = flushed - begin;
      int first = failedPart.load();
      while (part < first && !failedPart.compare_exchange_weak(first, part)) {
      }
      throw;
    }
    written[p] = flushed - begin;
  };
  std::exception_ptr error;
  try {
    offsets.resize(rows);
    lengths.resize(rows);
    RunParts(parts, makePart);
  } catch (...) {
    error = std::current_exception();
  }
  // The rows shown are those before the first one not made; the texts of
  // rows made after it (or beyond a row count the source lowered) are dead.
  std::size_t shown = 0;
  for (int part = 0; part < parts; ++part) {
    shown = PartBegin(rows, parts, part) + written[static_cast<std::size_t>(part)];
    if (shown < PartEnd(rows, parts, part)) break;
  }
  shown = std::min(shown, static_cast<std::size_t>(dataRows_));
  std::size_t dead = 0;
  for (int part = 0; part < parts; ++part) {
    const std::size_t begin = PartBegin(rows, parts, part);
    const std::size_t end = begin + written[static_cast<std::size_t>(part)];
    for (std::size_t i = std::max(begin, shown); i < end; ++i) dead += lengths[i];
  }
  deadBytes_ = dead;
  offsets.resize(shown);
  lengths.resize(shown);
  for (LargeVector<char>& arena : arenas) {
    // A much larger arena kept from an earlier list goes back.
    if (arena.capacity() - arena.size() > arena.size() / 4 + kMinDeadBytesToCompact) {
      arena.shrink_to_fit();
    }
  }
  offsets_.swap(offsets);
  lengths_.swap(lengths);
  arenas_.swap(arenas);
  changedFirst_ = 0;
  changedLast_ = -1;
  if (dataRows_ > 0) {
    emit dataChanged(index(0, 0), index(dataRows_ - 1, kColumns - 1), {Qt::DisplayRole});
  }
  CompactIfWasteful();
  if (error) std::rethrow_exception(error);
}

std::string_view StringGridModel::StoredText(int dataRow) const {
  const auto i = static_cast<std::size_t>(dataRow);
  if (dataRow < 0 || i >= offsets_.size() || lengths_[i] == 0) return {};
  return std::string_view(BytesAt(offsets_[i]), lengths_[i]);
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
  std::size_t bytes = 0;
  for (const LargeVector<char>& arena : arenas_) bytes += arena.size();
  return bytes;
}

void StringGridModel::CompactIfWasteful() {
  const std::size_t live = ArenaBytes() - deadBytes_;
  if (live == 0) {
    // Nothing left: give the memory back. The offsets of empty rows are never
    // read, so they may point anywhere.
    for (LargeVector<char>& arena : arenas_) {
      if (arena.capacity() > 0) LargeVector<char>().swap(arena);
    }
    deadBytes_ = 0;
    return;
  }
  if (deadBytes_ < kMinDeadBytesToCompact || deadBytes_ <= live) return;
  LargeVector<char> fresh;
  fresh.reserve(live);
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    const std::uint64_t from = offsets_[i];
    offsets_[i] = Place(0, fresh.size());
    if (lengths_[i] == 0) continue;
    const char* const text = BytesAt(from);
    fresh.insert(fresh.end(), text, text + lengths_[i]);
  }
  for (LargeVector<char>& arena : arenas_) LargeVector<char>().swap(arena);
  arenas_[0].swap(fresh);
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
