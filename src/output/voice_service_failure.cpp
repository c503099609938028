/*
 * Turns a transport failure into a runtime_error whose text names the service and the kind of
 * failure, such as "the read-aloud service refused the connection (HTTP 403)". It returns the
 * exception for the caller to throw.
 */
#include "core/render.h"
#include "output/voice_tls_transport.h"

namespace tamsel {

std::runtime_error service_failure(const std::string& service, const VoiceTransportFailure& failure) {
  using Kind = VoiceTransportFailure::Kind;
  switch (failure.kind) {
    case Kind::refused:
      return std::runtime_error(service + " refused the connection (HTTP " + text_form(Json(failure.status)) + ")");
    case Kind::connect:
      return std::runtime_error("cannot reach " + service + ": " + failure.what());
    case Kind::timeout:
      return std::runtime_error(service + " timed out: " + failure.what());
    case Kind::broken:
      break;
  }
  // Broken connections, and any kind not listed above, end here.
  return std::runtime_error(service + " broke off: " + failure.what());
}

}  // namespace tamsel
