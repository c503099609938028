#pragma once
// The announcement composer: every action message, from whichever road,
// passes through `process_zel_message`. It hands start lists to the start
// list, records posted scores on the leaderboard, and for the two accepted
// sites composes one sentence, writes the overlay texts and queues the
// sentence for speech unless it repeats the last one within 10 seconds.
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "announcer/announcer_ports.h"
#include "announcer/repeat_filter.h"
#include "core/json.h"
#include "core/program_context.h"

namespace tamsel {

class Leaderboard;
class StartList;
struct Announcement;
struct MessageValues;

// The sites whose messages are announced.
inline constexpr std::array<std::string_view, 2> ACCEPTED_TARGETS = {"KolbreckANN", "DravenmereANN"};

class Composer {
 public:
  // The stores and every port outlive the composer; its log and console lines
  // go to the context's.
  Composer(const ProgramContext& context, Leaderboard& l_board, StartList& s_list, ComposerPorts ports);

  // `data`: the action message as an object or as JSON text. `source` names
  // the road in a console line: "tcp", "SIMULATOR", or absent (null). Takes
  // the composer lock for the whole call; never throws.
  void process_zel_message(const Json& data, const Json& source);

  // The scoring service's "message" handler.
  void on_message(const Json& data, const Json& source = Json());

  // The relay's message handler: the source is "tcp".
  void on_zel_tcp_message(const Json& data);

  // The state carried from one message to the next.
  Json athlete_division() const;
  std::string prior_msg() const;
  double prior_msg_time() const;

 private:
  void process_locked(const Json& data, const Json& source);
  void announce(const std::string& kind, const Json& record, const MessageValues& values);
  void record_score(const MessageValues& values);
  std::string compose(const std::string& kind, Announcement& announcement, const MessageValues& values);
  void show_board_and_order(const MessageValues& values);

  mutable std::mutex mutex_;
  const ProgramContext context_;
  Leaderboard& l_board_;
  StartList& s_list_;
  ComposerPorts ports_;
  // Absent (null) after a Trick score for a name on no board.
  Json athlete_division_ = "";
  RepeatFilter filter_;
};

// The handler to give the relay: each action message it builds goes to
// `composer.on_zel_tcp_message` on the relay's receiver thread.
std::function<void(const Json&)> zel_tcp_handler(Composer& composer);

}  // namespace tamsel
