#include "GetFail.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "RecordLayout.h"

namespace {

// Empty while the system file layer is in use.
RecordFileOpener& InstalledOpener() {
  static RecordFileOpener opener;
  return opener;
}

std::unique_ptr<RecordFile> OpenRecordFile(const std::string& fileName, std::size_t recordSize) {
  const RecordFileOpener& opener = InstalledOpener();
  return opener ? opener(fileName, recordSize) : OpenSystemRecordFile(fileName, recordSize);
}

// Closes the file on every way out. On the normal way a failing close is
// reported; after an earlier error that error is the one that leaves the
// loader, so the close's own failure is dropped.
class CloseOnExit {
 public:
  explicit CloseOnExit(RecordFile& file) : file_(file) {}
  ~CloseOnExit() {
    if (open_) {
      try {
        file_.Close();
      } catch (...) {
      }
    }
  }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

  void Close() {
    open_ = false;
    file_.Close();
  }

 private:
  RecordFile& file_;
  bool open_ = true;
};

// Room for the records the file held at the open, so that a large file is
// not moved again and again while it is appended. A count beyond what a list
// can hold asks for the most it can; the list throws std::bad_alloc when that
// memory cannot be had, as the appends would.
template <typename List>
void ReserveForHint(List& list, std::uint64_t records) {
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (records > 0) list.Reserve(static_cast<std::int32_t>(std::min(records, kMost)));
}

// Records are read in chunks that double while the file answers quickly, up
// to a whole batch (which a regular file reads in pieces side by side), and
// fall back to a progress step when it answers slowly, so that progress is
// still reported often.
constexpr std::chrono::milliseconds kQuickRead{10};

std::size_t NextChunk(std::size_t chunk, std::chrono::steady_clock::duration took,
                      std::size_t most) {
  return took < kQuickRead ? std::min(2 * chunk, most) : kRecordsPerProgress;
}

// Each load has its own file and record buffer, so nothing is left over from
// one load to the next. `append(list, records, count)` appends the first
// `count` records of `records`, in order, or none when it throws. Each batch
// of records is appended at once, made on every core. Progress is told of
// every step a chunk passed once the chunk is read: a load that fails keeps
// exactly the records read up to its last report, and one that a report
// stops gives the list its old records back.
template <std::size_t RecordSize, typename List, typename Append>
LoadResult Load(List& list, const std::string& fileName, const LoadProgress& progress,
                Append append) {
  std::unique_ptr<RecordFile> file = OpenRecordFile(fileName, RecordSize);
  if (!file) return LoadResult::CannotOpen;
  CloseOnExit closer(*file);
  // Dropped on every way out but a cancel, which gives the records back.
  typename List::Aside aside = list.SetAside();
  const std::uint64_t hint = file->RecordCountHint();
  ReserveForHint(list, hint);
  // Not zeroed: only the records a read delivered are looked at. A large
  // batch comes populated from the kernel like the list's own block, instead
  // of being faulted in page by page by the zeroing.
  FilledLaterVector<std::byte> batch(
      RecordSize * static_cast<std::size_t>(std::clamp<std::uint64_t>(hint, 64, kRecordsPerBatch)));
  const std::size_t batchRecords = batch.size() / RecordSize;
  const std::span<const std::byte> records(batch);
  std::uint64_t read = 0;  // before this batch
  bool cancelled = progress && !progress(read, hint);
  bool more = !cancelled;
  std::size_t chunk = kRecordsPerProgress;
  while (more) {
    std::size_t count = 0;  // of this batch
    while (more && count < batchRecords) {
      const std::size_t wanted = std::min(chunk, batchRecords - count);
      std::size_t got = count;
      std::exception_ptr failure;
      const auto start = std::chrono::steady_clock::now();
      try {
        file->ReadRecords(
            std::span<std::byte>(batch).subspan(count * RecordSize, wanted * RecordSize),
            RecordSize, got);
      } catch (...) {
        failure = std::current_exception();
      }
      chunk = NextChunk(chunk, std::chrono::steady_clock::now() - start, batchRecords);
      more = failure == nullptr && got - count == wanted;
      for (std::uint64_t step =
               (read + count) / kRecordsPerProgress * kRecordsPerProgress + kRecordsPerProgress;
           progress && step <= read + got; step += kRecordsPerProgress) {
        bool goOn = false;
        try {
          goOn = progress(step, hint);
        } catch (...) {
          // Ends the load as a failed read would, at this report.
          got = static_cast<std::size_t>(step - read);
          failure = std::current_exception();
          more = false;
          break;
        }
        if (!goOn) {
          // The records past this report, and a failure among them, were
          // never to be read.
          got = static_cast<std::size_t>(step - read);
          failure = nullptr;
          cancelled = true;
          more = false;
          break;
        }
      }
      count = got;
      if (failure != nullptr) {
        // The records read before the failure are kept; the failure is what
        // leaves the loader.
        try {
          append(list, records, count);
        } catch (...) {
        }
        std::rethrow_exception(failure);
      }
    }
    read += count;
    append(list, records, count);
  }
  closer.Close();
  if (!cancelled) return LoadResult::Loaded;
  list.PutBack(std::move(aside));
  return LoadResult::Cancelled;
}

template <typename Record>
std::span<const std::byte, Record::kSize> RecordAt(std::span<const std::byte> records,
                                                   std::size_t i) {
  return records.subspan(i * Record::kSize).template first<Record::kSize>();
}

}  // namespace

LoadResult LoadCars(Kolvaren& list, const std::string& fileName, const LoadProgress& progress) {
  using R = CarFileRecord;
  return Load<R::kSize>(list, fileName, progress,
                        [](Kolvaren& cars, std::span<const std::byte> records, std::size_t count) {
                          cars.AddCars(count, [records](std::size_t i) {
                            const auto record = RecordAt<R>(records, i);
                            return CarFields{
                                TextInSlot<R::Brand>(record), ReadInt32Le<R::Year>(record),
                                TextInSlot<R::Condition>(record), ReadInt32Le<R::Price>(record)};
                          });
                        });
}

LoadResult LoadRequests(Kolvaren2& list, const std::string& fileName,
                        const LoadProgress& progress) {
  using R = RequestFileRecord;
  return Load<R::kSize>(
      list, fileName, progress,
      [](Kolvaren2& requests, std::span<const std::byte> records, std::size_t count) {
        requests.AddRequests(count, [records](std::size_t i) {
          const auto record = RecordAt<R>(records, i);
          return RequestFields{TextInSlot<R::Phone>(record), TextInSlot<R::Brand>(record),
                               TextInSlot<R::Condition>(record), ReadInt32Le<R::Budget>(record)};
        });
      });
}

RecordFileOpener SetRecordFileOpener(RecordFileOpener opener) {
  return std::exchange(InstalledOpener(), std::move(opener));
}
