#pragma once
// One complete obs-websocket protocol-5 call on its own connection: connect,
// Hello, Identify, Identified, one request, its response, close. Every step is
// bounded by the connection's time-outs, so the caller always gets control back.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "output/obs/obs_connection.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

// The response's "responseData" (an empty object when it has none). Throws
// ObsFailure naming the step that failed or timed out, with OBS's code and
// comment or the close code and reason. A connection that was opened is
// closed before it returns or throws.
Json obs_request(const ObsConnection& connection, std::string_view request_type, const Json& request_data);

// Several requests on one connection, one after the other, each waiting for
// its response: their "responseData" in order. Fails like obs_request at the
// first request that fails; the ones before it have taken effect.
std::vector<Json> obs_requests(const ObsConnection& connection, const std::vector<ObsRequest>& requests);

// The handshake alone (connect, Hello, Identify, Identified, close): whether
// OBS is there and takes the password. Throws like obs_request.
void obs_check(const ObsConnection& connection);

}  // namespace tamsel
