/*
 * Replaces whole-word occurrences of written forms with spoken forms, ignoring letter case. The
 * keys are the case-folded written forms, sorted longest first. apply() converts the text to
 * UTF-16, marks ICU word edges, and at each edge tries the keys in that order, taking the first
 * whose match also ends on an edge. Text with no match is copied unchanged. Each SearchKey keeps
 * its entry's index, so index_entries() must run again whenever entries_ changes.
 */
#include "output/speech/pronunciations.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "core/console.h"
#include "core/render.h"
#include "core/utf8.h"

namespace tamsel {

namespace {

// Each code point is folded on its own with simple folding, so the result has one code point for
// each input code point.
std::u32string case_folded(std::string_view utf8) {
  std::u32string folded;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Unit unit = read_utf8_unit(utf8, pos);
    folded.push_back(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(unit.code_point), U_FOLD_CASE_DEFAULT)));
    pos += unit.size;
  }
  return folded;
}

// Where Unicode's word rules put an edge, for each UTF-16 index of `text`.
std::vector<bool> word_edges(const icu::UnicodeString& text) {
  // There is one slot per UTF-16 index plus one, so the end of the text can be an edge.
  std::vector<bool> edges(static_cast<std::size_t>(text.length()) + 1, false);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  // When ICU fails, no index is an edge, so apply() finds no match and returns the text unchanged.
  if (U_FAILURE(status) || !words) return edges;
  words->setText(text);
  for (int32_t edge = words->first(); edge != icu::BreakIterator::DONE; edge = words->next()) {
    edges[static_cast<std::size_t>(edge)] = true;
  }
  return edges;
}

// The UTF-16 index after `folded` when the text from `start` reads it, letter
// case aside; -1 when it does not.
int32_t match_end(const icu::UnicodeString& text, int32_t start, const std::u32string& folded) {
  int32_t index = start;
  for (const char32_t wanted : folded) {
    // The text ended before the whole key was read.
    if (index >= text.length()) return -1;
    const UChar32 code_point = text.char32At(index);
    if (static_cast<char32_t>(u_foldCase(code_point, U_FOLD_CASE_DEFAULT)) != wanted) return -1;
    // moveIndex32 steps over a surrogate pair as one code point, in step with the UTF-32 key.
    index = text.moveIndex32(index, 1);
  }
  return index;
}

}  // namespace

Pronunciations::Pronunciations(std::vector<Pronunciation> entries) {
  for (Pronunciation& entry : entries) {
    // Empty forms are dropped, so every key matches at least one code point and the search always
    // moves forward.
    if (!entry.written.empty()) entries_.push_back(std::move(entry));
  }
  index_entries();
}

void Pronunciations::index_entries() {
  longest_first_.clear();
  // The entry's index is kept because sorting reorders the keys, and the spoken form is looked up
  // by that index.
  for (std::size_t i = 0; i < entries_.size(); ++i) longest_first_.push_back({case_folded(entries_[i].written), i});
  // Equal lengths keep the order of the entries: the first one given wins.
  std::stable_sort(longest_first_.begin(), longest_first_.end(),
                   [](const SearchKey& a, const SearchKey& b) { return a.folded.size() > b.folded.size(); });
}

Pronunciations Pronunciations::from_settings(const Json& section) {
  std::vector<Pronunciation> entries;
  // A section that is not an object gives no entries.
  if (!section.is_object()) return Pronunciations();
  for (const auto& [written, spoken] : section.items()) {
    if (!spoken.is_string()) {
      console_line("Pronunciation of " + quoted_form(written) + " is not a text: it is left out");
      continue;
    }
    entries.push_back({written, spoken.get<std::string>()});
  }
  return Pronunciations(std::move(entries));
}

Json Pronunciations::to_settings() const {
  Json section = Json::object();
  for (const Pronunciation& entry : entries_) section[entry.written] = entry.spoken;
  return section;
}

std::string Pronunciations::apply(std::string_view text) const {
  // With no entries or invalid UTF-8, the text is returned as given.
  if (entries_.empty() || find_invalid_utf8(text) != std::string_view::npos) return std::string(text);
  const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const std::vector<bool> edges = word_edges(wide);
  std::string out;
  int32_t copied_up_to = 0;
  for (int32_t index = 0; index < wide.length();) {
    const SearchKey* found = nullptr;
    int32_t end = -1;
    // Matches are tried only where a word begins.
    if (edges[static_cast<std::size_t>(index)]) {
      for (const SearchKey& key : longest_first_) {
        end = match_end(wide, index, key.folded);
        // A match must also end on an edge. For example, "Van" inside "Vanessa" ends at index 3,
        // which is not an edge, so it is rejected. "Van Dyk" is tried before "Van" because it is
        // longer.
        if (end > index && edges[static_cast<std::size_t>(end)]) {
          found = &key;
          break;
        }
      }
    }
    if (found == nullptr) {
      index = wide.moveIndex32(index, 1);
      continue;
    }
    // This copies the unmatched text between the previous replacement and this match.
    wide.tempSubStringBetween(copied_up_to, index).toUTF8String(out);
    out += entries_[found->entry].spoken;
    // The search resumes after the match, so the spoken form itself is never searched again.
    copied_up_to = index = end;
  }
  // The rest of the text after the last replacement is copied.
  wide.tempSubStringBetween(copied_up_to).toUTF8String(out);
  return out;
}

}  // namespace tamsel
