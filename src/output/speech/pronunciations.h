#pragma once
// How the voice is to say names it gets wrong: each written form, found as a
// whole word whatever its letter case ("Lefèvre", "LEFÈVRE"), is replaced by
// a spelling the voice says right ("Le fev ruh"). Only the text handed to the
// voice is changed; what is logged, shown and stored stays as composed.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tamsel {

inline constexpr const char* PRONUNCIATIONS_SECTION = "pronunciations";

struct Pronunciation {
  std::string written;
  std::string spoken;
  bool operator==(const Pronunciation&) const = default;
};

class Pronunciations {
 public:
  Pronunciations() = default;
  // Entries with an empty written form are left out.
  explicit Pronunciations(std::vector<Pronunciation> entries);

  // The "pronunciations" object of the settings file: written form -> spoken
  // form. A member whose value is not a text is left out with a console line.
  static Pronunciations from_settings(const Json& section);
  // The object again, members in the order of the entries.
  Json to_settings() const;

  const std::vector<Pronunciation>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

  // `text` with every whole-word occurrence of a written form replaced. Where
  // forms overlap ("Van Dyk", "Van") the longest one that matches wins. Word
  // edges are Unicode's: a name inside a longer word ("Lefèvres",
  // "Östlunder") is kept. Text that is not UTF-8 is returned unchanged.
  std::string apply(std::string_view text) const;

 private:
  struct SearchKey {
    std::u32string folded;  // the written form, case-folded
    std::size_t entry;  // index into entries_
  };
  void index_entries();

  std::vector<Pronunciation> entries_;
  std::vector<SearchKey> longest_first_;
};

}  // namespace tamsel
