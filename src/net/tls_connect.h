#pragma once
// The one recipe of this system for a verified TLS connection and a
// WebSocket on it: the host looked up, a connection to one of its addresses,
// the host named in the handshake (SNI) and checked against the certificate,
// the TLS handshake, and the WebSocket upgrade. Each step runs on the
// caller's deadline runner within the caller's limit; every failure is a
// NetworkFailure, which each client words in its own terms.
#include <functional>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "net/deadline_runner.h"

namespace tamsel {

using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using TlsWebSocket = boost::beast::websocket::stream<TlsStream&>;

// Makes every pending operation of the connection end: what a step does
// when its limit passes.
using BreakOff = std::function<void()>;

// Connects `stream` (made on runner.context()) to `host` at `port` and
// completes the TLS handshake, the certificate checked against `host`.
// Throws NetworkFailure: the look-up's failure, "connect to {host}:{port}
// ...", "cannot name the host ...", "the certificate of {host}:{port} is not
// trusted: ..." or "the TLS handshake with {host}:{port} ...".
void open_tls(DeadlineRunner& runner, TlsStream& stream, const std::string& host, const std::string& port,
              const StepLimit& limit, const BreakOff& break_off);

// Upgrades `websocket`, on an open TLS stream to `peer` ("host:port"), to a
// WebSocket for `target`, with `host_header` as the request's Host. Throws
// NetworkFailure::declined "{peer} declined the WebSocket upgrade (HTTP
// {status})" when the server answers with another status, else
// step_failure("the WebSocket upgrade with {peer}", ...).
void upgrade_to_websocket(DeadlineRunner& runner, TlsWebSocket& websocket, const std::string& peer,
                          const std::string& host_header, const std::string& target, const StepLimit& limit,
                          const BreakOff& break_off);

}  // namespace tamsel
