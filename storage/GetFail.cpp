#include "GetFail.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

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

// Each load has its own file and record buffer, so nothing is left over from
// one load to the next.
template <std::size_t RecordSize, typename List, typename Append>
LoadResult Load(List& list, const std::string& fileName, Append append) {
  std::unique_ptr<RecordFile> file = OpenRecordFile(fileName, RecordSize);
  if (!file) return LoadResult::CannotOpen;
  CloseOnExit closer(*file);
  list.Clear();
  ReserveForHint(list, file->RecordCountHint());
  std::array<std::byte, RecordSize> record{};
  while (file->WholeRecordLeft()) {
    file->Read(record);
    append(list, std::span<const std::byte, RecordSize>(record));
  }
  closer.Close();
  return LoadResult::Loaded;
}

}  // namespace

LoadResult LoadCars(Kolvaren& list, const std::string& fileName) {
  using R = CarFileRecord;
  return Load<R::kSize>(
      list, fileName, [](Kolvaren& cars, std::span<const std::byte, R::kSize> record) {
        cars.AddCar(ReadTextSlot<R::Brand>(record), ReadInt32Le<R::Year>(record),
                    ReadTextSlot<R::Condition>(record), ReadInt32Le<R::Price>(record));
      });
}

LoadResult LoadRequests(Kolvaren2& list, const std::string& fileName) {
  using R = RequestFileRecord;
  return Load<R::kSize>(
      list, fileName, [](Kolvaren2& requests, std::span<const std::byte, R::kSize> record) {
        requests.AddRequest(ReadTextSlot<R::Phone>(record), ReadTextSlot<R::Brand>(record),
                            ReadTextSlot<R::Condition>(record), ReadInt32Le<R::Budget>(record));
      });
}

RecordFileOpener SetRecordFileOpener(RecordFileOpener opener) {
  return std::exchange(InstalledOpener(), std::move(opener));
}
