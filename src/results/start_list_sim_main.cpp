// start_list_sim: the start-list module on its own. Applies the start lists of
// "start_list_test_messages.txt" in the working directory to a store without
// event ID (nothing is cached) and prints each division's running order.
#include <exception>

#include "core/console.h"
#include "core/platform_console.h"
#include "core/render.h"
#include "results/start_list.h"

int main() {
  tamsel::prepare_console_output();
  tamsel::console_line("Starting simulation...");
  tamsel::StartList start_list;
  try {
    start_list.load_start_lists();
  } catch (const std::exception& failure) {
    tamsel::console_line("Start list simulation failed: " + tamsel::text_form(failure));
    return 1;
  }
  for (const std::string& division : start_list.get_all_divisions()) {
    tamsel::console_line("");
    tamsel::console_line(division);
    tamsel::console_line(start_list.get_start_list_string(division));
  }
  return 0;
}
