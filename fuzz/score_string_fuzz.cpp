// Any score string: both variants of the slalom total agree, and a total is
// always a finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "results/leaderboard.h"
#include "results/slalom_score.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tamsel::Json score_string = std::string(reinterpret_cast<const char*>(data), size);
  const std::optional<double> composer = tamsel::calculate_from_score_string(score_string);
  try {
    const double leaderboard = tamsel::Leaderboard::calculate_from_score_string(score_string);
    if (!composer || !std::isfinite(leaderboard) || std::memcmp(&*composer, &leaderboard, sizeof leaderboard) != 0) {
      std::abort();
    }
  } catch (const std::invalid_argument&) {
    if (composer) std::abort();
  }
  return 0;
}
