#include "Parallel.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// The cores this process may run on (a machine's share, or what taskset
// left it), not every core the machine has: more parts than cores only take
// turns on them, each with its own texts to merge.
std::size_t Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int PartsFor(std::size_t items, std::size_t minPerPart) {
  static const std::size_t cores = Cores();
  const std::size_t worth = minPerPart == 0 ? items : items / minPerPart;
  return static_cast<int>(
      std::max<std::size_t>(1, std::min({cores, worth, static_cast<std::size_t>(kMaxParts)})));
}

namespace {

// Threads kept for the parts once started: starting a thread costs about as
// much as a pass over a hundred thousand records, and a load makes a pass
// per batch. Thread `part` runs part `part` of each pass. One pass at a time
// has them; a pass that starts meanwhile (one inside a part, or on another
// thread) starts threads of its own, as does a forked child, which has none
// of them. The crew lives as long as the process.
class Crew {
 public:
  // None when it cannot be had.
  static Crew* Get() noexcept {
    try {
      static Crew* const crew = new Crew;
      return crew;
    } catch (...) {
      return nullptr;
    }
  }

  // Runs part 1..parts-1 of `body` on the crew and part 0 here; false
  // without running anything when the crew is taken or cannot be had.
  bool Run(int parts, const std::function<void(int part)>& body) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (busy_ || ::getpid() != pid_ || !Enough(parts)) return false;
      busy_ = true;
      body_ = &body;
      parts_ = parts;
      running_ = parts - 1;
      ++pass_;
    }
    start_.notify_all();
    body(0);
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return running_ == 0; });
    body_ = nullptr;
    busy_ = false;
    return true;
  }

 private:
  Crew() : pid_(::getpid()) {}

  // Threads for parts 1..parts-1, started as far as they are missing.
  bool Enough(int parts) {
    try {
      for (; started_ < parts - 1; ++started_) {
        // It starts from the pass before the one being set up, so that it
        // takes part in that one.
        std::thread(&Crew::Work, this, started_ + 1, pass_).detach();
      }
    } catch (...) {
      return false;
    }
    return true;
  }

  void Work(int part, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      start_.wait(lock, [this, seen] { return pass_ != seen; });
      seen = pass_;
      if (part >= parts_) continue;
      const std::function<void(int)>* body = body_;
      lock.unlock();
      (*body)(part);
      lock.lock();
      if (--running_ == 0) ended_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable ended_;
  const pid_t pid_;
  int started_ = 0;
  bool busy_ = false;
  std::uint64_t pass_ = 0;
  const std::function<void(int)>* body_ = nullptr;
  int parts_ = 0;
  int running_ = 0;
};

// Each part on a thread of its own, started for this pass.
void RunOnNewThreads(int parts, const std::function<void(int part)>& run) {
  std::array<std::thread, kMaxParts> threads;
  for (int part = 1; part < parts; ++part) {
    try {
      threads[static_cast<std::size_t>(part)] = std::thread(run, part);
    } catch (...) {
      // No thread to be had: the part runs here below.
    }
  }
  if (parts > 0) run(0);
  for (int part = 1; part < parts; ++part) {
    std::thread& thread = threads[static_cast<std::size_t>(part)];
    if (thread.joinable()) {
      thread.join();
    } else {
      run(part);
    }
  }
}

}  // namespace

void RunParts(int parts, const std::function<void(int part)>& body) {
  if (parts > kMaxParts) throw std::invalid_argument("RunParts: too many parts");
  std::array<std::exception_ptr, kMaxParts> errors;
  const std::function<void(int)> run = [&body, &errors](int part) {
    try {
      body(part);
    } catch (...) {
      errors[static_cast<std::size_t>(part)] = std::current_exception();
    }
  };
  Crew* crew = parts > 1 ? Crew::Get() : nullptr;
  if (crew == nullptr || !crew->Run(parts, run)) RunOnNewThreads(parts, run);
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}
