#pragma once
// The composer a test-file replay talks to: the same overlay, speech, window
// line, clock and lake as the live composer, but boards of its own. Each run
// starts on an empty leaderboard and start list kept in memory only, so a
// rehearsal never changes the live standings, the live running order or their
// cache files, and live scores that come meanwhile go on to the live boards.
#include <memory>
#include <string>

#include "announcer/announcer_ports.h"
#include "core/json.h"
#include "core/program_context.h"

namespace tamsel {

class Composer;
class Leaderboard;
class StartList;

class RehearsalComposer {
 public:
  RehearsalComposer(const ProgramContext& context, ComposerPorts ports);
  ~RehearsalComposer();
  RehearsalComposer(const RehearsalComposer&) = delete;
  RehearsalComposer& operator=(const RehearsalComposer&) = delete;

  // A new run: the boards of the run before are dropped (window thread).
  void begin_run();

  // process_zel_message on the rehearsal's boards (window thread).
  void process_zel_message(const Json& message, const std::string& source);

 private:
  const ProgramContext context_;
  ComposerPorts ports_;
  std::unique_ptr<Leaderboard> l_board_;
  std::unique_ptr<StartList> s_list_;
  std::unique_ptr<Composer> composer_;
};

}  // namespace tamsel
