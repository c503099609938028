/*
 * Stops a HyperDeck after a recording timeout, but first probes it with a one-address scan, so a
 * device that does not answer is only logged and never sent the command.
 */
#include "Toskar/utilities/hyperdeck_recording_timeout.h"

#include "Toskar/utilities/hyperdeck_client.h"
#include "Toskar/utilities/hyperdeck_scan.h"

namespace tamsel {

void recording_timeout(const std::string& bm_ip, const LogOperation& log_message, unsigned short port,
                       const HyperDeckContext& context) {
  // The range is this one address with a one-second time-out; an empty result means no connection
  // was accepted.
  if (scan_port_9993(bm_ip, bm_ip, port, 1.0, context).empty()) {
    if (log_message) {
      log_message("Timeout: No response from " + bm_ip + " on port " + std::to_string(port) +
                  ", skipping stop command");
    }
    return;
  }
  const std::string response = send_command("stop", true, bm_ip, port, context);
  if (log_message) log_message("Acting on timeout for " + bm_ip + ", got response " + response);
}

}  // namespace tamsel
