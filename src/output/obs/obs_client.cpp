/*
 * Runs calls to OBS through on_own_session: obs_requests sends each request in turn with
 * obs_response and collects the response data, while obs_request and obs_check are the one-request
 * and no-request cases of it.
 */
#include "output/obs/obs_client.h"

#include "output/obs/obs_session.h"

namespace tamsel {

void obs_check(const ObsConnection& connection) {
  // The lambda sends nothing and returns true only to give on_own_session a result.
  on_own_session(connection, [](ObsSession&) { return true; });
}

std::vector<Json> obs_requests(const ObsConnection& connection, const std::vector<ObsRequest>& requests) {
  return on_own_session(connection, [&](ObsSession& session) {
    std::vector<Json> answers;
    answers.reserve(requests.size());
    // obs_response throws at the first refused request, so the later ones are never sent and the
    // answers gathered so far are dropped.
    for (const ObsRequest& request : requests) answers.push_back(obs_response(session, request));
    return answers;
  });
}

Json obs_request(const ObsConnection& connection, std::string_view request_type, const Json& request_data) {
  // The vector holds exactly one answer, since one request went in and any failure throws instead
  // of returning.
  return obs_requests(connection, {ObsRequest{std::string(request_type), request_data}}).front();
}

}  // namespace tamsel
