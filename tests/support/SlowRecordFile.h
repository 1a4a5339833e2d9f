#pragma once

// A record file that takes its time: `count` blank records (empty texts,
// zero numbers), each read after `perRecord`, for tests of long loads. It can
// fail with "Read beyond end of file" at a given record, and it gives up the
// same way once `giveUpAfter` has passed, so a test that never cancels still
// ends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "GetFail.h"
#include "RecordFile.h"

class SlowRecordFile : public RecordFile {
 public:
  SlowRecordFile(std::uint64_t count, std::chrono::microseconds perRecord,
                 std::uint64_t failAt = std::numeric_limits<std::uint64_t>::max(),
                 std::chrono::seconds giveUpAfter = std::chrono::seconds(120))
      : count_(count),
        perRecord_(perRecord),
        failAt_(failAt),
        giveUpAt_(std::chrono::steady_clock::now() + giveUpAfter) {}

  bool WholeRecordLeft() override { return next_ < count_; }
  void Read(std::span<std::byte> record) override {
    std::this_thread::sleep_for(perRecord_);
    if (next_ == failAt_ || std::chrono::steady_clock::now() > giveUpAt_) {
      throw InOutError(kReadBeyondEndOfFile);
    }
    for (std::byte& b : record) b = std::byte{0};
    ++next_;
  }
  void Close() override {}
  std::uint64_t RecordCountHint() const override { return count_; }

 private:
  std::uint64_t count_;
  std::chrono::microseconds perRecord_;
  std::uint64_t failAt_;
  std::chrono::steady_clock::time_point giveUpAt_;
  std::uint64_t next_ = 0;
};

// Opens names ending in ".slow" as a SlowRecordFile of `count` records, every
// other name as the system does.
inline RecordFileOpener SlowOpenerFor(
    std::uint64_t count, std::chrono::microseconds perRecord,
    std::uint64_t failAt = std::numeric_limits<std::uint64_t>::max()) {
  return [=](const std::string& name, std::size_t recordSize) -> std::unique_ptr<RecordFile> {
    const std::string suffix = ".slow";
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return std::make_unique<SlowRecordFile>(count, perRecord, failAt);
    }
    return OpenSystemRecordFile(name, recordSize);
  };
}
