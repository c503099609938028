/*
 * Maps a checked GraphicsTarget to a path under the shipped folder or a theme folder. It reads the
 * file only when it is a regular file no larger than LARGEST_GRAPHICS_FILE. A theme folder in
 * own_themes wins over a stock one of the same name. graphics_themes lists, from both places, each
 * name once, the themes that hold a style sheet.
 */
#include "output/graphics/graphics_files.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "core/file_content.h"
#include "core/path_text.h"
#include "core/platform_program_file.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPage = "graphics.html";

// symlink_status does not follow links, so a symbolic link never counts as a regular file here;
// the size is checked before any read.
bool regular_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status)) return false;
  const std::uintmax_t size = fs::file_size(path, error);
  return !error && size <= LARGEST_GRAPHICS_FILE;
}

// Also without following links, so a linked folder is not taken as a theme folder.
bool folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// The theme's folder: the working folder's own when there is one.
fs::path theme_folder(const GraphicsFolders& folders, const std::string& theme) {
  const fs::path own = folders.own_themes / path_from_text(theme);
  // own_themes is checked for emptiness so that a relative theme path under the current folder is
  // never tried.
  if (!folders.own_themes.empty() && folder(own)) return own;
  return folders.shipped / "themes" / path_from_text(theme);
}

fs::path file_of(const GraphicsFolders& folders, const GraphicsTarget& target) {
  using Kind = GraphicsTarget::Kind;
  switch (target.kind) {
    case Kind::page:
      return folders.shipped / kPage;
    case Kind::asset:
      return folders.shipped / "assets" / path_from_text(target.name);
    case Kind::font:
      return folders.shipped / "fonts" / path_from_text(target.name);
    case Kind::theme_file:
      return theme_folder(folders, target.name) / path_from_text(target.file);
    // The state address is a WebSocket, not a file; the empty path returned for it makes the read
    // refuse it.
    case Kind::state:
      break;
  }
  return {};
}

void add_themes(const fs::path& parent, std::set<std::string>& names) {
  std::error_code error;
  // The error-code form of the iterator ends the loop quietly on a missing or unreadable folder
  // instead of throwing.
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string name = path_text(it->path().filename());
    // A name is kept only if its style sheet path passes graphics_target's own check, so every
    // listed theme is one the server would serve.
    const auto target = graphics_target("/themes/" + name + "/" + THEME_STYLE_SHEET);
    if (target && regular_file(it->path() / THEME_STYLE_SHEET)) names.insert(name);
  }
}

}  // namespace

fs::path shipped_graphics_folder() {
  // The bundled folder is tried first. Otherwise the prefix is the parent of the program folder:
  // /usr/bin gives /usr/share/tamsel/graphics.
  if (auto beside = bundled_folder("graphics")) return *beside;
  const fs::path program = program_folder();
  if (program.empty()) return {};
  const fs::path installed = program.parent_path() / "share" / "tamsel" / "graphics";
  return folder(installed) ? installed : fs::path();
}

std::optional<GraphicsFile> read_graphics_file(const GraphicsFolders& folders, const GraphicsTarget& target) {
  // The content type comes from the served file's name: the page's name, the theme file's name, or
  // else the target's name.
  const std::string name = target.kind == GraphicsTarget::Kind::page         ? kPage
                           : target.kind == GraphicsTarget::Kind::theme_file ? target.file
                                                                             : target.name;
  auto type = graphics_content_type(name);
  if (!type || folders.shipped.empty()) return std::nullopt;
  const fs::path path = file_of(folders, target);
  if (path.empty() || !regular_file(path)) return std::nullopt;
  auto content = read_file_content(path);
  // The size is checked again after reading, since the file can grow between the status check and
  // the read.
  if (!content || content->size() > LARGEST_GRAPHICS_FILE) return std::nullopt;
  return GraphicsFile{std::move(*content), std::move(*type)};
}

std::vector<std::string> graphics_themes(const GraphicsFolders& folders) {
  std::set<std::string> names;
  if (!folders.shipped.empty()) add_themes(folders.shipped / "themes", names);
  if (!folders.own_themes.empty()) add_themes(folders.own_themes, names);
  // std::set has already sorted the names and dropped duplicates.
  return {names.begin(), names.end()};
}

}  // namespace tamsel
