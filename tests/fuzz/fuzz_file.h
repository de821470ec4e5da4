#pragma once
// The engine reads files by path: each fuzz input is written to one file of
// this process, replaced for every input.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tonvert::fuzz {

const std::string& WriteInput(const uint8_t* data, size_t size);

}  // namespace tonvert::fuzz
