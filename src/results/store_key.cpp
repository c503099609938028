/*
 * Turns a Json value into its text form as a store key, refusing null and empty text.
 */
#include "results/store_key.h"

#include "core/render.h"

namespace tamsel {

std::optional<std::string> store_key(const Json& value) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return std::nullopt;
  return text_form(value);
}

}  // namespace tamsel
