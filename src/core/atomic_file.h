#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tamsel {

// Replaces `target` with `content` so that a crash, a kill or a full disk
// leaves either the old complete file or the new complete one: the bytes go
// to a temporary file in the same folder, are flushed to disk, and the
// temporary file is renamed over the target. On failure the target is
// untouched, the temporary file is removed, and `error` says why.
bool replace_file_atomically(const std::filesystem::path& target, std::string_view content, std::string& error);

// Removes the temporary files "<target>.tmp-<pid>-<n>" that a writer killed
// mid-write left beside `target`, each named in a console line on `console`.
// Files of a process that still runs (this one included) and every other file stay.
void remove_stale_temporaries(const std::filesystem::path& target, std::ostream& console);

}  // namespace tamsel
