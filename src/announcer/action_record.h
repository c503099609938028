#pragma once
// How the composer takes in an action message: as a JSON object or as JSON
// text, with the three console lines that open its processing.
#include <optional>

#include "core/json.h"

namespace tamsel {

// The record: `data` itself when it is an object, or the object that its
// text parses to. Invalid JSON text logs "Received data {data} is not valid
// JSON."; any other value, or text holding no object, gives none silently.
std::optional<Json> accept_action_message(const Json& data);

// "PROCESS ZEL [{source}]: {zel_message}", "TARGET: {target}" and
// "PAYLOAD KEYS: {keys}" on the console.
void print_record_heading(const Json& record, const Json& source);

// The record's "zel_payload" when it is an object, else null.
const Json* payload_object(const Json& record);

}  // namespace tamsel
