#pragma once
// The messages of obs-websocket protocol 5 that this client exchanges
// (Hello, Identify, Identified, Request, RequestResponse, RequestBatch,
// RequestBatchResponse), built and checked apart from the transport.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tamsel {

// What kept a call from OBS, as far as the operator must tell them apart.
enum class ObsFailureKind {
  unreachable,       // nothing answered, or the connection broke
  timed_out,         // a step took longer than its limit
  password_refused,  // OBS closed the connection for a wrong password (close code 4009)
  password_missing,  // OBS asks for a password and none is set
};

// A failed call, described for the operator: the step, OBS's code and
// comment, or the close code and reason. Never carries the password.
class ObsFailure : public std::runtime_error {
 public:
  explicit ObsFailure(const std::string& description, ObsFailureKind kind = ObsFailureKind::unreachable)
      : std::runtime_error(description), kind_(kind) {}
  ObsFailureKind kind() const { return kind_; }

 private:
  ObsFailureKind kind_;
};

// obs-websocket's close code for a failed authentication.
inline constexpr int OBS_CLOSE_AUTHENTICATION_FAILED = 4009;

// OBS answered the request with a failed status (an unknown input, for
// instance): OBS itself is there, only this request was refused.
class ObsRequestRefused : public ObsFailure {
 public:
  using ObsFailure::ObsFailure;
};

inline constexpr int OBS_OP_HELLO = 0;
inline constexpr int OBS_OP_IDENTIFY = 1;
inline constexpr int OBS_OP_IDENTIFIED = 2;
inline constexpr int OBS_OP_REQUEST = 6;
inline constexpr int OBS_OP_REQUEST_RESPONSE = 7;
inline constexpr int OBS_OP_REQUEST_BATCH = 8;
inline constexpr int OBS_OP_REQUEST_BATCH_RESPONSE = 9;

struct ObsRequest {
  std::string type;
  Json data = Json::object();
};

// What OBS answered to one request: its "responseData" (an empty object when
// it has none), or the refusal naming the request type with OBS's code and
// comment.
struct ObsOutcome {
  Json data = Json::object();
  std::optional<ObsRequestRefused> refusal;
};

// object[key] when it is text; empty when `object` is no object or the key
// is missing or holds something else.
std::string text_member(const Json& object, std::string_view key);

// The frame's JSON, checked to be an object with a whole-number "op" and an
// object "d"; `step` names what was being waited for.
Json parse_obs_frame(std::string_view text, std::string_view step);

// The frame's "d", after checking that its op is `op`.
const Json& obs_frame_data(const Json& frame, int op, std::string_view step);

// base64 of the SHA-256 digest of `data`.
std::string base64_sha256(std::string_view data);

// The Identify message's "authentication" value: OBS sends a salt and a
// per-connection challenge in its Hello, the client answers with
// base64(sha256(base64(sha256(password + salt)) + challenge)).
std::string obs_authentication(std::string_view password, std::string_view salt, std::string_view challenge);

// Identify answering `hello`'s data: RPC version 1, no events, and the
// authentication string when OBS asks for one (a failure when it does and
// `password` is empty).
Json identify_message(const Json& hello, const std::string& password);

Json request_message(std::string_view request_type, std::string_view request_id, const Json& request_data);

// The requests in one RequestBatch, carried out one after the other in the
// order given, each on its own: one that fails does not stop the others.
Json request_batch_message(std::string_view batch_id, const std::vector<ObsRequest>& requests);

// Whether `frame` is the RequestResponse to the request `request_id`, or
// (`op` OBS_OP_REQUEST_BATCH_RESPONSE) the answer to the batch `request_id`.
bool is_response_to(const Json& frame, std::string_view request_id, int op = OBS_OP_REQUEST_RESPONSE);

// A RequestResponse's "d", or one result of a RequestBatchResponse.
ObsOutcome request_outcome(const Json& response_data, std::string_view request_type);

// The response's "responseData" (an empty object when there is none), or
// ObsRequestRefused naming `request_type` with OBS's code and comment.
Json response_data(const Json& response, std::string_view request_type);

// The outcome of each request of a batch, in order, from OBS's answer;
// ObsFailure when the answer does not hold one result per request.
std::vector<ObsOutcome> batch_outcomes(const Json& response, const std::vector<ObsRequest>& requests);

}  // namespace tamsel
