#include "output/obs/obs_protocol.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

#include "core/json_input.h"
#include "core/render.h"
#include "output/obs/obs_connection.h"

namespace tamsel {

namespace {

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
  Json frame = parse_json_or_discarded(text);
  const Json* op = member(frame, "op");
  const Json* data = member(frame, "d");
  if (!op || !op->is_number_integer() || !data || !data->is_object()) {
    throw ObsFailure(std::string(step) + " failed: OBS sent a message that is not an obs-websocket message");
  }
  return frame;
}

const Json& obs_frame_data(const Json& frame, int op, std::string_view step) {
  const int received = frame.at("op").get<int>();
  if (received != op) {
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
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

std::string obs_authentication(std::string_view password, std::string_view salt, std::string_view challenge) {
  const std::string secret = base64_sha256(std::string(password) + std::string(salt));
  return base64_sha256(secret + std::string(challenge));
}

Json identify_message(const Json& hello, const std::string& password) {
  Json data = {{"rpcVersion", 1}, {"eventSubscriptions", 0}};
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

bool is_response_to(const Json& frame, std::string_view request_id) {
  return frame.at("op") == OBS_OP_REQUEST_RESPONSE && text_member(frame.at("d"), "requestId") == request_id;
}

Json response_data(const Json& response, std::string_view request_type) {
  const Json& data = response.at("d");
  const Json* status = member(data, "requestStatus");
  const Json* result = status ? member(*status, "result") : nullptr;
  if (!result || !result->is_boolean()) {
    throw ObsFailure(std::string(request_type) + " failed: OBS sent no request status");
  }
  if (!result->get<bool>()) {
    const Json* code = member(*status, "code");
    throw ObsRequestRefused(std::string(request_type) + " failed with code " + (code ? text_form(*code) : "None") +
                     ": " + text_member(*status, "comment"));
  }
  const Json* found = member(data, "responseData");
  return found && found->is_object() ? *found : Json::object();
}

}  // namespace tamsel
