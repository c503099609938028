#pragma once
// One identified obs-websocket protocol-5 session: connect, upgrade, Hello,
// Identify, Identified; then any number of requests and batches of requests,
// WebSocket pings while nothing else is to be said, and the close. Every step
// is bounded by the connection's time-outs, so the caller always gets control
// back. A step that fails or times out leaves the session closed: is_open()
// turns false and a new session must be opened.
#include <memory>
#include <vector>

#include "core/json.h"
#include "output/obs/obs_connection.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

class ObsSession {
 public:
  explicit ObsSession(ObsConnection connection);
  // Closes what is still open, as close_quietly() does.
  ~ObsSession();
  ObsSession(const ObsSession&) = delete;
  ObsSession& operator=(const ObsSession&) = delete;

  // Throws ObsFailure naming the step that failed or timed out.
  void open();
  bool is_open() const;

  // One request and OBS's answer to it; throws ObsFailure when the session
  // breaks (a refusal by OBS is an outcome, not a failure).
  ObsOutcome send(const ObsRequest& request);
  // Several requests in one RequestBatch, carried out in order, each on its
  // own; their outcomes in the same order.
  std::vector<ObsOutcome> send_batch(const std::vector<ObsRequest>& requests);
  // A WebSocket ping answered within the response time-out; throws ObsFailure.
  void ping();

  // The close handshake; throws ObsFailure. close_quietly() keeps a failure to itself.
  void close();
  void close_quietly();

  const ObsConnection& connection() const;

 private:
  class Stream;
  std::unique_ptr<Stream> stream_;
};

// The response data of `request`, or ObsRequestRefused / ObsFailure.
Json obs_response(ObsSession& session, const ObsRequest& request);

// Runs `body` on a session of its own and closes it, also after a failure.
template <class Body>
auto on_own_session(const ObsConnection& connection, Body&& body) {
  ObsSession session(connection);
  try {
    session.open();
    auto result = body(session);
    session.close();
    return result;
  } catch (...) {
    session.close_quietly();
    throw;
  }
}

}  // namespace tamsel
