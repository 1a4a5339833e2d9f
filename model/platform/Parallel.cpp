#include "Parallel.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <thread>

int PartsFor(std::size_t items, std::size_t minPerPart) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t worth = minPerPart == 0 ? items : items / minPerPart;
  return static_cast<int>(
      std::max<std::size_t>(1, std::min({cores, worth, static_cast<std::size_t>(kMaxParts)})));
}

void RunParts(int parts, const std::function<void(int part)>& body) {
  if (parts > kMaxParts) throw std::invalid_argument("RunParts: too many parts");
  std::array<std::exception_ptr, kMaxParts> errors;
  const auto run = [&body, &errors](int part) {
    try {
      body(part);
    } catch (...) {
      errors[static_cast<std::size_t>(part)] = std::current_exception();
    }
  };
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
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}
