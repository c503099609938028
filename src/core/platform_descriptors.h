#pragma once
// How many more files and sockets the process may open.
#include <cstddef>
#include <optional>

namespace tamsel {

// The descriptors the process may still open before the system refuses
// (its limit less those open); none where the platform has no such limit
// (Windows: sockets and files are handles without a small per-process bound).
std::optional<std::size_t> descriptors_left();

}  // namespace tamsel
