#pragma once
// The "graphics" object of the settings file:
//   "graphics": {"host": "127.0.0.1", "port": 4460, "theme": "light"}
// An empty host switches the graphics server off.
#include <string>

#include "core/settings_section.h"

namespace tamsel {

inline constexpr const char* GRAPHICS_SECTION = "graphics";
inline constexpr const char* DEFAULT_GRAPHICS_HOST = "127.0.0.1";
inline constexpr unsigned short DEFAULT_GRAPHICS_PORT = 4460;
inline constexpr const char* DEFAULT_GRAPHICS_THEME = "light";

struct GraphicsSettings {
  std::string host = DEFAULT_GRAPHICS_HOST;
  unsigned short port = DEFAULT_GRAPHICS_PORT;
  std::string theme = DEFAULT_GRAPHICS_THEME;
  bool operator==(const GraphicsSettings&) const = default;
};

GraphicsSettings graphics_settings(const SettingsSection& section);

// The host is this machine's loopback, which no other machine reaches.
bool loopback_graphics_host(const std::string& host);

// "http://127.0.0.1:4460/program": the address of a page ("program" or a
// graphic's name) as a browser source opens it.
std::string graphics_page_address(const GraphicsSettings& settings, unsigned short port, const std::string& page);

}  // namespace tamsel
