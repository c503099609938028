#pragma once
// The program's graphics server: made from the "graphics" settings, its
// pages from the folder shipped beside the program and the working folder's
// own themes, its state shown on the console's "Graphics" line.
#include <memory>

#include "app/peer_status.h"
#include "core/program_context.h"
#include "output/graphics/graphics_server.h"

namespace tamsel {

// The server listening, or null when the settings switch it off, its pages
// are not there or it cannot listen; each case is one log line and the
// console's line. A host other than loopback is used as set, with one
// warning line. A theme that is not there is replaced by the stock light one.
std::unique_ptr<GraphicsServer> start_graphics_server(GraphicsSettings settings, const ProgramContext& context,
                                                      PeerStatusBoard& board);

}  // namespace tamsel
