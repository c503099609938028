/*
 * Builds and checks obs-websocket protocol 5 messages as Json, with no networking. parse_obs_frame
 * checks a frame's shape, obs_frame_data checks its op, identify_message answers Hello using the
 * hash from obs_authentication, and request_message and request_batch_message build outgoing
 * requests. On the way back, is_response_to matches a frame to its id, and request_outcome,
 * response_data and batch_outcomes turn the request status into data or an ObsRequestRefused.
 * Every malformed or unexpected answer becomes an ObsFailure naming the step.
 */
#include "output/obs/obs_protocol.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

#include "core/json_input.h"
#include "core/render.h"
#include "output/obs/obs_connection.h"

namespace tamsel {

namespace {

// Returns null for a non-object or a missing key, so callers can chain look-ups on frames of any
// shape without exceptions.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::string text_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

Json parse_obs_frame(std::string_view text, std::string_view step) {
  // Whatever parse_json_or_discarded returns is accepted only if it passes the shape check below.
  Json frame = parse_json_or_discarded(text);
  const Json* op = member(frame, "op");
  const Json* data = member(frame, "d");
  if (!op || !op->is_number_integer() || !data || !data->is_object()) {
    throw ObsFailure(std::string(step) + " failed: OBS sent a message that is not an obs-websocket message");
  }
  return frame;
}

const Json& obs_frame_data(const Json& frame, int op, std::string_view step) {
  // parse_obs_frame has already made sure that "op" is an integer and "d" an object, so at() finds
  // both in frames it returned.
  const int received = frame.at("op").get<int>();
  if (received != op) {
    // Example: waiting for Identified (2) and getting Hello (0) gives "Identify failed: OBS sent
    // op 0 instead of op 2".
    throw ObsFailure(std::string(step) + " failed: OBS sent op " + text_form(Json(received)) + " instead of op " +
                     text_form(Json(op)));
  }
  return frame.at("d");
}

std::string base64_sha256(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  // Four characters for every three bytes, rounded up, and the terminating zero.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  // EVP_EncodeBlock returns the count of characters written without the terminating zero, so the
  // string takes exactly that length: 32 digest bytes give 44 characters.
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

std::string obs_authentication(std::string_view password, std::string_view salt, std::string_view challenge) {
  // Two rounds: the secret depends only on password and salt, and the second round mixes in the
  // per-connection challenge; each round hashes base64 text, not raw digest bytes.
  const std::string secret = base64_sha256(std::string(password) + std::string(salt));
  return base64_sha256(secret + std::string(challenge));
}

Json identify_message(const Json& hello, const std::string& password) {
  // An eventSubscriptions mask of 0 subscribes to no event category.
  Json data = {{"rpcVersion", 1}, {"eventSubscriptions", 0}};
  // Only the presence of "authentication" in Hello decides; a password that is set but not asked
  // for is never sent.
  if (const Json* authentication = member(hello, "authentication")) {
    if (password.empty()) {
      throw ObsFailure(std::string("OBS asks for a password, but ") + OBS_PASSWORD_VARIABLE + " is not set",
                       ObsFailureKind::password_missing);
    }
    data["authentication"] =
        obs_authentication(password, text_member(*authentication, "salt"), text_member(*authentication, "challenge"));
  }
  return Json{{"op", OBS_OP_IDENTIFY}, {"d", std::move(data)}};
}

Json request_message(std::string_view request_type, std::string_view request_id, const Json& request_data) {
  return Json{{"op", OBS_OP_REQUEST},
              {"d", {{"requestType", request_type}, {"requestId", request_id}, {"requestData", request_data}}}};
}

Json request_batch_message(std::string_view batch_id, const std::vector<ObsRequest>& requests) {
  Json listed = Json::array();
  for (const ObsRequest& request : requests) {
    listed.push_back({{"requestType", request.type}, {"requestData", request.data}});
  }
  // haltOnFailure false lets every request of the batch run; batch_outcomes then reports each
  // refusal on its own.
  return Json{{"op", OBS_OP_REQUEST_BATCH},
              {"d",
               {{"requestId", batch_id},
                {"haltOnFailure", false},
                {"executionType", 0},  // SerialRealtime: one after the other, in order
                {"requests", std::move(listed)}}}};
}

bool is_response_to(const Json& frame, std::string_view request_id, int op) {
  // text_member gives empty text for a missing requestId, so such a frame never matches a
  // non-empty id.
  return frame.at("op") == op && text_member(frame.at("d"), "requestId") == request_id;
}

ObsOutcome request_outcome(const Json& response_data, std::string_view request_type) {
  const Json* status = member(response_data, "requestStatus");
  const Json* result = status ? member(*status, "result") : nullptr;
  // A missing status or a non-boolean result is a protocol failure thrown as ObsFailure, unlike a
  // false result, which is a refusal returned in the outcome.
  if (!result || !result->is_boolean()) {
    throw ObsFailure(std::string(request_type) + " failed: OBS sent no request status");
  }
  ObsOutcome outcome;
  if (!result->get<bool>()) {
    const Json* code = member(*status, "code");
    // A missing code reads as None and a missing comment as empty text, so the refusal always
    // names the request type.
    outcome.refusal.emplace(std::string(request_type) + " failed with code " + (code ? text_form(*code) : "None") +
                            ": " + text_member(*status, "comment"));
    return outcome;
  }
  const Json* found = member(response_data, "responseData");
  // A responseData that is missing or not an object leaves the default empty object.
  if (found && found->is_object()) outcome.data = *found;
  return outcome;
}

Json response_data(const Json& response, std::string_view request_type) {
  ObsOutcome outcome = request_outcome(response.at("d"), request_type);
  // Thrown as ObsRequestRefused, so a caller can tell a refused request from an unreachable OBS by
  // its type.
  if (outcome.refusal) throw *outcome.refusal;
  return std::move(outcome.data);
}

std::vector<ObsOutcome> batch_outcomes(const Json& response, const std::vector<ObsRequest>& requests) {
  const Json* results = member(response.at("d"), "results");
  // A count mismatch makes pairing by position meaningless, so the whole answer is rejected.
  // Example: 3 results for 4 requests gives "RequestBatch failed: OBS sent 3 results for 4
  // requests".
  if (!results || !results->is_array() || results->size() != requests.size()) {
    throw ObsFailure("RequestBatch failed: OBS sent " + (results && results->is_array() ? text_form(Json(results->size())) : std::string("no")) +
                     " results for " + text_form(Json(requests.size())) + " requests");
  }
  std::vector<ObsOutcome> outcomes;
  outcomes.reserve(requests.size());
  for (std::size_t index = 0; index < requests.size(); ++index) {
    // Results are paired with requests by position; a refused result stays in its outcome instead
    // of throwing, so the other outcomes are still returned.
    outcomes.push_back(request_outcome((*results)[index], requests[index].type));
  }
  return outcomes;
}

}  // namespace tamsel
