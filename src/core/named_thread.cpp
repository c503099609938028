#include "core/named_thread.h"

#include "core/application_logger.h"
#include "core/render.h"

namespace tamsel {

void log_thread_failure(const std::string& name, const std::exception_ptr& failure,
                        const ThreadFailureLog& log) noexcept {
  try {
    std::string line = "The thread " + name + " ended on a failure nothing else caught";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& known) {
      line += ": " + text_form(known);
    } catch (...) {
      // Not a std::exception: nothing more to say about it.
    }
    if (log) {
      log(line);
    } else {
      log_message(line);
    }
  } catch (...) {
    // Nowhere left to tell it; the thread ends all the same.
  }
}

}  // namespace tamsel
