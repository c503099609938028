// The relay on its own: listens on localhost port 6000 and only logs what it
// accepts. An interrupt ends it with status 0, any other failure with 1.
#include "core/platform_console.h"
#include "core/render.h"
#include "intake/legacy_tcp_relay.h"

int main() {
  tamsel::prepare_console_output();
  tamsel::SocketIORelayServer relay("localhost", 6000);
  try {
    relay.start();
    return 0;
  } catch (const std::exception& failure) {
    relay.log_message("Fatal relay error: " + tamsel::text_form(failure));
    return 1;
  }
}
