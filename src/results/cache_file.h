#pragma once
// The cache file that a store keeps in the working folder, named after the
// event ID: "{event_id}{suffix}".
#include <exception>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/path_text.h"

namespace tamsel {

class CacheFile {
 public:
  // Files in `folder`; what is removed on the way is named on `console`.
  CacheFile(std::string_view suffix, std::filesystem::path folder, std::ostream& console);

  // Points at the file of `event_id` (trimmed of white space). An ID that would
  // put the file outside the working folder is refused: false, `refusal`
  // says why, and the store keeps its content in memory only.
  bool set_event_id(const std::string& event_id, std::string& refusal);

  const std::string& event_id() const { return event_id_; }
  // Empty when the store works in memory only.
  const std::filesystem::path& path() const { return path_; }
  // The file name as shown in console lines.
  std::string name() const;

  bool exists() const;
  // The whole file; throws std::runtime_error when it cannot be read.
  std::string read() const;
  bool save(const Json& db, std::string& error) const;

  // A load failure's description. The unreadable file is copied beside itself
  // first, so that the next save, which starts from an empty store, loses nothing.
  std::string describe_unreadable(const std::exception& failure) const;
  // Copies the file beside itself, as for a load failure, before a save leaves
  // out what the load could not read; " (the file is kept as {copy})", or ""
  // when no copy could be made.
  std::string keep_copy() const;

 private:
  std::string suffix_;
  std::filesystem::path folder_;
  std::ostream& console_;
  std::string event_id_;
  std::filesystem::path path_;
};

}  // namespace tamsel
