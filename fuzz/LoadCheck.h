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

// The same rules for the file a recipe describes (FileRecipe.h): files of
// many read-aheads and loader batches from a few bytes. A broken rule names
// the file's size first.
std::string CheckCarRecipe(std::span<const std::uint8_t> recipe);
std::string CheckRequestRecipe(std::span<const std::uint8_t> recipe);
