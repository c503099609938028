#pragma once
// The fixed folders the graphics server reads from, and the one way it reads
// a file: the shipped folder holds the page, its assets, the fonts and the
// stock themes ("themes/light", "themes/dark"); a theme folder of the same
// name in the working folder's "graphics-themes" wins over a stock one.
// Only regular files are read (no listing of a folder, no symbolic link).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/graphics/graphics_request_check.h"

namespace tamsel {

inline constexpr const char* OWN_THEMES_FOLDER = "graphics-themes";
inline constexpr const char* THEME_STYLE_SHEET = "theme.css";
// The largest file the server sends: fonts and logos fit, a stray video does not.
inline constexpr std::uintmax_t LARGEST_GRAPHICS_FILE = 16 * 1024 * 1024;

struct GraphicsFolders {
  // The shipped pages, assets, fonts and stock themes.
  std::filesystem::path shipped;
  // The working folder's own themes.
  std::filesystem::path own_themes;
};

// The shipped folder of the running program: "graphics" beside the program
// file (the build and the Windows installation), else "share/tamsel/graphics"
// under the installation's prefix; empty when neither is there.
std::filesystem::path shipped_graphics_folder();

struct GraphicsFile {
  std::string content;
  std::string content_type;
};

// The file `target` names, or none when there is none (or it is too large).
std::optional<GraphicsFile> read_graphics_file(const GraphicsFolders& folders, const GraphicsTarget& target);

// The themes there are, own and stock, each name once, in name order.
std::vector<std::string> graphics_themes(const GraphicsFolders& folders);

}  // namespace tamsel
