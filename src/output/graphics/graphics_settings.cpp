/*
 * Reads the graphics host, port and theme from a settings section, filling in defaults, and
 * formats hosts for loopback checks and page addresses.
 */
#include "output/graphics/graphics_settings.h"

namespace tamsel {

GraphicsSettings graphics_settings(const SettingsSection& section) {
  GraphicsSettings settings;
  settings.host = setting_text(section, "host", DEFAULT_GRAPHICS_HOST);
  settings.port = setting_port(section, "port", DEFAULT_GRAPHICS_PORT, "Graphics port");
  settings.theme = setting_text(section, "theme", DEFAULT_GRAPHICS_THEME);
  return settings;
}

bool loopback_graphics_host(const std::string& host) {
  // Any address starting with "127." counts, since that whole block is loopback.
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::string graphics_page_address(const GraphicsSettings& settings, unsigned short port, const std::string& page) {
  // IPv6 hosts are bracketed so the colon before the port stays unambiguous.
  const std::string host = settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
  return "http://" + host + ":" + std::to_string(port) + "/" + page;
}

}  // namespace tamsel
