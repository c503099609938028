/*
 * Opens a verified TLS connection in a fixed order: look-up, expect_peer, TCP connect, no-delay,
 * then the TLS handshake. upgrade_to_websocket then runs the WebSocket handshake over that stream.
 * Every step goes through the caller's runner, with the caller's limit and break-off.
 */
#include "net/tls_connect.h"

#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/websocket/error.hpp>

#include "core/json.h"
#include "core/render.h"
#include "net/host_lookup.h"
#include "net/tcp_no_delay.h"
#include "net/tls_client_context.h"

namespace tamsel {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

void open_tls(DeadlineRunner& runner, TlsStream& stream, const std::string& host, const std::string& port,
              const StepLimit& limit, const BreakOff& break_off) {
  const std::string peer = host + ":" + port;
  const Endpoints addresses = look_up_host(runner, host, port, limit);
  // SNI and the verify callback are read during the handshake, so they must be set before it
  // starts.
  expect_peer(stream, host);
  beast::tcp_stream& connection = beast::get_lowest_layer(stream);
  runner.complete("connect to " + peer, limit, [&](auto done) { connection.async_connect(addresses, done); },
                  break_off);
  // Set after the connect, since the socket is open only from then on.
  send_without_delay(connection.socket());
  const StepOutcome handshake = runner.run(
      limit, [&](auto done) { stream.async_handshake(boost::asio::ssl::stream_base::client, done); }, break_off);
  // The runner returns the handshake's outcome instead of throwing. That lets a refused
  // certificate be reported with its verify reason.
  if (!handshake.succeeded()) throw handshake_failure(stream.native_handle(), peer, handshake, limit);
}

void upgrade_to_websocket(DeadlineRunner& runner, TlsWebSocket& websocket, const std::string& peer,
                          const std::string& host_header, const std::string& target, const StepLimit& limit,
                          const BreakOff& break_off) {
  websocket::response_type answer;
  const StepOutcome upgrade = runner.run(
      limit, [&](auto done) { websocket.async_handshake(answer, host_header, target, done); }, break_off);
  // A declined upgrade carries the HTTP status the server answered; a 403, for example, gives "...
  // declined the WebSocket upgrade (HTTP 403)".
  if (upgrade.end == StepOutcome::End::completed && upgrade.error == websocket::error::upgrade_declined) {
    throw NetworkFailure::declined(
        peer + " declined the WebSocket upgrade (HTTP " + text_form(Json(answer.result_int())) + ")",
        answer.result_int());
  }
  if (!upgrade.succeeded()) throw step_failure("the WebSocket upgrade with " + peer, upgrade, limit);
}

}  // namespace tamsel
