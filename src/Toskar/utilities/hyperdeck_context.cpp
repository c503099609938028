/*
 * Resolves the context's optional connector and console to their defaults, plain TCP and standard
 * output, and renders durations as seconds text.
 */
#include "Toskar/utilities/hyperdeck_context.h"

#include <iostream>

#include "core/console.h"
#include "core/json.h"
#include "core/render.h"

namespace tamsel {

HyperDeckConnector& HyperDeckContext::connector_to_use() const {
  return connector != nullptr ? *connector : tcp_hyperdeck_connector();
}

void HyperDeckContext::console_line(std::string_view text) const {
  tamsel::console_line(text, console != nullptr ? *console : std::cout);
}

// The milliseconds become a double count of seconds before rendering, so 250 ms becomes 0.25.
std::string seconds_text(std::chrono::milliseconds duration) {
  return text_form(Json(std::chrono::duration<double>(duration).count()));
}

}  // namespace tamsel
