// Whether memory for a large buffer can be had, asked before it is allocated:
// a picture larger than the machine can hold would otherwise be mapped and
// committed, and the kernel would end this process or a neighbour.
#pragma once

#include <cstdint>
#include <string>

// Bytes this process can still get: the least of the memory the system has
// available, the room under its control group's limit and the room under its
// address-space limit. A source that is not there or does not read counts as
// no limit.
std::uint64_t AvailableMemoryBytes();

// True when bytes more can be had now.
bool MemoryFits(std::uint64_t bytes);

// The same reading of a machine whose /proc and /sys lie under root.
std::uint64_t AvailableMemoryUnder(const std::string& root);

// For tests and fuzzing: what AvailableMemoryBytes answers; null goes back to
// reading the machine.
using AvailableMemoryReader = std::uint64_t (*)();
void SetAvailableMemoryReader(AvailableMemoryReader reader);
