#pragma once
#include <ctime>

namespace tamsel {

// The local wall-clock time of `when`, broken down.
std::tm local_time(std::time_t when);

}  // namespace tamsel
