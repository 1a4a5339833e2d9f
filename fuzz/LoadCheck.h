#pragma once

// What any bytes loaded as a record file must give, shared by the fuzzers and
// the corpus replay. The bytes go through the real file layer: they are
// written to a scratch file first (under /dev/shm where it can be).

#include <cstdint>
#include <span>
#include <string>

// Empty when every rule holds; otherwise the first broken rule. Rules: the
// file opens and loads, the list holds exactly size / record size records,
// and each record reads back as its bytes decode, no text longer than its
// slot.
std::string CheckCarFile(std::span<const std::uint8_t> bytes);
std::string CheckRequestFile(std::span<const std::uint8_t> bytes);
