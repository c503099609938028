/*
 * Starts the graphics server only after each check that can switch it off passes: a host set, the
 * shipped pages found, then a socket listening. Each refusal logs one line, sets the Graphics line
 * and returns null.
 */
#include "app/graphics_program.h"

#include <algorithm>

#include "app/graphics_line.h"
#include "core/path_text.h"

namespace tamsel {

std::unique_ptr<GraphicsServer> start_graphics_server(GraphicsSettings settings, const ProgramContext& context,
                                                      PeerStatusBoard& board) {
  // One timestamp for every state shown before the server begins reporting on its own.
  const auto now = std::chrono::system_clock::now();
  if (settings.host.empty()) {
    context.log("The graphics server is off: the \"graphics\" object of " + std::string(SETTINGS_FILE) +
                " sets no host");
    board.show_peer_state(Peer::graphics, graphics_off_state(now));
    return nullptr;
  }
  const GraphicsFolders folders{shipped_graphics_folder(), context.file(OWN_THEMES_FOLDER)};
  if (folders.shipped.empty()) {
    const std::string reason = "its pages are not installed beside the program";
    context.log("The graphics server is off: " + reason);
    board.show_peer_state(Peer::graphics, graphics_not_listening_state(reason, now));
    return nullptr;
  }
  const auto themes = graphics_themes(folders);
  if (std::find(themes.begin(), themes.end(), settings.theme) == themes.end()) {
    context.log("Graphics theme \"" + settings.theme + "\" is not there: the graphics use \"" + DEFAULT_GRAPHICS_THEME +
                "\"");
    // An unknown theme falls back to the default instead of stopping the server.
    settings.theme = DEFAULT_GRAPHICS_THEME;
  }
  auto server = std::make_unique<GraphicsServer>(settings, folders, context.log_line());
  // From here the server's own reports keep the Graphics line current, each stamped at its own
  // time; the lambda holds board by reference, so board must outlive the server.
  server->set_report([&board](const GraphicsPages& pages) {
    board.show_peer_state(Peer::graphics, graphics_pages_state(pages, std::chrono::system_clock::now()));
  });
  std::string error;
  if (!server->start(error)) {
    context.log("The graphics server is off: " + error);
    board.show_peer_state(Peer::graphics, graphics_not_listening_state(error, now));
    return nullptr;
  }
  // A host other than loopback is kept as set; only a warning line is added.
  if (!loopback_graphics_host(settings.host)) {
    context.log("The graphics server listens on " + settings.host + ":" + std::to_string(server->port()) +
                ", which other machines can reach: they can read its pages and what is on air");
  }
  context.log("Graphics pages: " + graphics_page_address(settings, server->port(), "program") + " (" +
              path_text(folders.shipped) + ")");
  return server;
}

}  // namespace tamsel
