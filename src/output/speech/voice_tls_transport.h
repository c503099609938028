#pragma once
// Verified TLS connections to the online voice services: one HTTPS POST, or
// one WebSocket exchange. Every step is bounded; failures are thrown as
// VoiceTransportFailure with a description that never holds a header value.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/speech/voice_settings.h"

namespace tamsel {

// An https:// or wss:// address taken apart.
struct ServiceAddress {
  std::string host;
  std::string port;
  std::string target;  // path and query, at least "/"
};

// Takes apart "scheme://host[:port]/path?query" with the one scheme
// allowed; throws std::invalid_argument otherwise.
ServiceAddress parse_service_address(const std::string& url, const std::string& scheme);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct VoiceTransportFailure : std::runtime_error {
  enum class Kind { connect, refused, timeout, broken };
  VoiceTransportFailure(Kind failure_kind, const std::string& description, unsigned http_status = 0)
      : std::runtime_error(description), kind(failure_kind), status(http_status) {}
  Kind kind;
  unsigned status;  // the refusing HTTP status of a refused WebSocket upgrade
};

// The failure as the engine of `service` ("the read-aloud service") reports it:
// "{service} refused the connection (HTTP 403)", "cannot reach {service}: ...",
// "{service} timed out: ..." or "{service} broke off: ...".
std::runtime_error service_failure(const std::string& service, const VoiceTransportFailure& failure);

struct HttpsReply {
  unsigned status = 0;
  std::string reason;
};

// Sends one POST and reads the whole reply, whatever its status. The body of
// a 200 reply is handed to `on_body` piece by piece as it arrives; any other
// reply's body is read and dropped.
HttpsReply https_post(const ServiceAddress& address, const OnlineLimits& limits, const HeaderList& headers,
                      const std::string& body, const std::function<void(std::string_view)>& on_body);

struct WebSocketFrame {
  bool binary = false;
  std::string data;
};

// Opens a WebSocket with `upgrade_headers`, sends each of `texts` as a text
// frame, then hands the frames received to `on_frame` until it returns false,
// and closes.
void websocket_exchange(const ServiceAddress& address, const OnlineLimits& limits, const HeaderList& upgrade_headers,
                        const std::vector<std::string>& texts,
                        const std::function<bool(const WebSocketFrame&)>& on_frame);

}  // namespace tamsel
