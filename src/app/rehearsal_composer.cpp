/*
 * Gives each rehearsal run fresh memory-only boards and a composer bound to them, and forwards
 * replayed messages to that composer with the source wrapped as Json.
 */
#include "app/rehearsal_composer.h"

#include "announcer/composer.h"
#include "results/leaderboard.h"
#include "results/start_list.h"

namespace tamsel {

namespace {

constexpr const char* kMemoryOnlyReason = "a test replay keeps its own boards";

}  // namespace

RehearsalComposer::RehearsalComposer(const ProgramContext& context, ComposerPorts ports)
    : context_(context), ports_(ports) {
  begin_run();
}

RehearsalComposer::~RehearsalComposer() = default;

void RehearsalComposer::begin_run() {
  // The composer goes first: it refers to the boards.
  composer_.reset();
  // Replacing l_board_ and s_list_ here destroys the previous run's boards, after the composer
  // that referred to them was already reset.
  l_board_ = std::make_unique<Leaderboard>(context_, Leaderboard::MemoryOnly{kMemoryOnlyReason});
  s_list_ = std::make_unique<StartList>(context_);
  composer_ = std::make_unique<Composer>(context_, *l_board_, *s_list_, ports_);
}

void RehearsalComposer::process_zel_message(const Json& message, const std::string& source) {
  composer_->process_zel_message(message, Json(source));
}

}  // namespace tamsel
