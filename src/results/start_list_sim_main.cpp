// start_list_sim: the start-list module on its own. Applies the start lists of
// "start_list_test_messages.txt" in the working directory to a store without
// event ID (nothing is cached) and prints each division's running order.
#include <exception>
#include <filesystem>
#include <iostream>

#include "core/application_logger.h"
#include "core/platform_console.h"
#include "core/program_context.h"
#include "core/render.h"
#include "results/start_list.h"

int main() {
  tamsel::prepare_console_output();
  const tamsel::ProgramContext context{std::filesystem::current_path(), tamsel::application_logger(), std::cout};
  context.print("Starting simulation...");
  tamsel::StartList start_list(context);
  try {
    start_list.load_start_lists();
  } catch (const std::exception& failure) {
    context.print("Start list simulation failed: " + tamsel::text_form(failure));
    return 1;
  }
  for (const std::string& division : start_list.get_all_divisions()) {
    context.print("");
    context.print(division);
    context.print(start_list.get_start_list_string(division));
  }
  return 0;
}
