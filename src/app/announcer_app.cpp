// The announcer's wiring: start-up in its fixed order, the window, and the
// threads that carry the work. Every thread of the program:
//
// | thread                 | started by              | may block on                          | never waits for      |
// |------------------------|-------------------------|---------------------------------------|----------------------|
// | window thread (main)   | the program             | the composer lock (a replayed         | a network peer; a    |
// |                        |                         | message), settings and cache files    | thread in the        |
// |                        |                         |                                       | composer             |
// | "OBSWriter"            | run_announcer, step 1   | one OBS round trip (bounded), its     | the composer, the    |
// |                        |                         | retry pause                           | window               |
// | "TTSWorker"            | start_tts_worker        | the voice service (bounded), playback | the composer         |
// |                        |                         | (its first sound reaching the device, |                      |
// |                        |                         | its end)                              |                      |
// | "TTSAsync-{n}"         | each speak_async        | the same as "TTSWorker"               | the composer         |
// | "{speaker}-play"       | each announcement of    | the voice's next sound, the sound     | the composer         |
// |                        | TTSWorker or TTSAsync   | device                                |                      |
// | "zel_relay_thread"     | start_relay             | accept (1 s time-out)                 | the composer         |
// | "ZelLegacyTcpReceiver" | the relay, per          | its socket, the start-up gate, the    | OBS, speech          |
// |                        | connection              | composer lock                         |                      |
// | "SocketIOConnect"      | "Start Listening"       | one attempt (bounded), the end of the | a handler, the       |
// |                        |                         | previous reader thread                | composer             |
// | "SocketIOClient"       | SocketIoClient::connect | the link (bounded), the reconnection  | a handler, the       |
// |                        |                         | delay                                 | composer             |
// | "SocketIOHandler"      | the client sio          | the start-up gate, the composer lock  | a network peer       |
// | "HostLookup"           | look_up_host, per       | the system's resolver (unbounded; its | anything: detached,  |
// |                        | host-name look-up       | caller stops waiting at its limit)    | it ends by itself    |
//
// Every one of them but the window thread starts through start_named_thread
// (core/named_thread.h), which names it and logs whatever reaches its top.
//
// The composer hands OBS updates to "OBSWriter" and sentences to the speech
// queue, so the composer lock is never held across a network round trip.
// "OBSWriter", "SocketIOConnect", "SocketIOHandler", the relay and its
// receivers, and the speaking threads (which voice speaks, the queue's
// changes) report to the console under its own short lock, which hands the
// report to the window thread without waiting for it.
#include "app/announcer_app.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include "announcer/composer.h"
#include "announcer/system_wall_clock.h"
#include "app/control_window.h"
#include "app/event_settings.h"
#include "app/operator_console.h"
#include "app/program_ports.h"
#include "app/pronunciations_in_use.h"
#include "app/replay.h"
#include "app/scoring_service_listener.h"
#include "app/settings_reapply.h"
#include "app/startup_gate.h"
#include "core/application_logger.h"
#include "core/console.h"
#include "core/named_thread.h"
#include "core/obs_input_names.h"
#include "core/program_settings.h"
#include "intake/socketio_client.h"
#include "intake/socketio_relay_server.h"
#include "intake/stop_signals.h"
#include "output/obs_writer.h"
#include "output/speech_program.h"
#include "results/leaderboard.h"
#include "results/start_list.h"

namespace tamsel {

namespace {

constexpr const char* kRelayHost = "127.0.0.1";
constexpr unsigned short kRelayPort = 6002;

// The relay on its own daemon thread; a relay that cannot listen ends alone.
void start_relay(SocketIORelayServer& relay) {
  start_named_thread("zel_relay_thread", [&relay] {
    try {
      relay.start(false);
    } catch (const std::exception& e) {
      console_line(std::string("The legacy relay is not running: ") + e.what());
    }
  }).detach();
}

// Ctrl+C or a terminate signal closes the window like its close button; one
// that came during start-up closes it as soon as the event loop runs.
void close_on_stop_signal(ControlWindow& window) {
  auto* poll = new QTimer(&window);
  QObject::connect(poll, &QTimer::timeout, &window, [&window] {
    if (stop_signal_received()) window.close();
  });
  poll->start(200);
}

}  // namespace

void run_announcer(int argc, char** argv) {
  QApplication qt(argc, argv);
  // The desktop entry's name lets the desktop show its icon for the window.
  QGuiApplication::setDesktopFileName("tamsel");
  QApplication::setWindowIcon(QIcon(":/tamsel.png"));
  install_stop_signal_handlers();

  // Start-up runs in thirteen steps, numbered below in the order they run. The
  // relay listens from step 5, before the stores (step 7) and the window's
  // lines (step 11) exist, so a line that comes meanwhile waits at the gate
  // until step 13.
  // 1. The program-wide values; nothing connects yet. The settings file's
  // sections are read here, each owner getting its own; step 6 reads its
  // events list again with the events' own reader. Re-init reads both again.
  // Every OBS update goes through the writer, which talks to OBS on its own
  // thread and tells the console what it sent and how OBS is.
  const ProgramSettings program_settings = ProgramSettings::read(SETTINGS_FILE);
  ConsoleReports console;
  ObsWriter obs_writer(read_obs_connection(program_settings));
  obs_writer.set_observer({[&console](const ObsUpdate& update, bool confirmed) {
                             if (update.kind == ObsUpdate::Kind::text) {
                               console.show_sent(update.input, update.text, confirmed);
                             }
                           },
                           [&console](const ObsStateChange& change) {
                             console.show_peer_state(Peer::obs, obs_peer_state(change));
                           }});
  obs_writer.start();
  RunningSettings running;
  WindowLines lines;
  SocketIoClient sio;
  StartupGate gate;
  Composer* composer = nullptr;

  // 2. The speech worker; the voice says the names of "pronunciations" the
  // way they are spelt there, and tells the console which voice speaks.
  const SpeechSettings speech_settings = read_speech_settings(program_settings);
  configure_speech(speech_settings);
  SpeechPipeline& pipeline = program_speech();
  const Pronunciations pronunciations =
      Pronunciations::from_settings(program_settings.section(PRONUNCIATIONS_SECTION).values);
  PronunciationsInUse pronunciations_in_use(pronunciations);
  pipeline.set_text_transform(
      [&pronunciations_in_use](const std::string& text) { return pronunciations_in_use.apply(text); });
  std::atomic<bool> local_voice_chosen = speech_settings.engine == LOCAL_ENGINE;
  const auto show_voice = [&console, &local_voice_chosen](const VoiceState& state) {
    console.show_peer_state(Peer::voice, voice_peer_state(state, local_voice_chosen));
  };
  pipeline.set_voice_observer(show_voice);
  show_voice(pipeline.voice_state());
  start_tts_worker();

  // 3. The log files and the mirror log directory.
  application_logger();

  // 4. The scoring service's handlers, registered without connecting.
  ScoringServiceConnection connection(sio, program_settings.section(SCORING_SERVICE_SECTION));
  ScoringServiceListener listener(
      connection, [&lines](const std::string& text) { lines.set_status(text); },
      [&lines](const std::string& text) { lines.set_last_event(text); },
      [](const std::string& text) { speak_async(text); },
      [&gate, &composer](const Json& data, const Json& source) {
        gate.wait();
        composer->on_message(data, source);
      });
  listener.report_feed_state(
      [&console](const PeerState& state) { console.show_peer_state(Peer::scoring_feed, state); });
  console.show_peer_state(Peer::scoring_feed,
                          scoring_feed_state(FeedLink::stopped, std::chrono::system_clock::now()));
  register_handlers(sio, listener);

  // 5. The legacy relay; a line that comes during start-up waits at the gate.
  // Like every daemon of the program it lives until the process ends.
  auto* relay = new SocketIORelayServer(kRelayHost, kRelayPort, [&gate, &composer](const Json& data) {
    gate.wait();
    composer->on_zel_tcp_message(data);
  });
  relay->observe_state([&console](const SocketIORelayServer::ListenState& state) {
    console.show_peer_state(Peer::legacy_relay, relay_peer_state(state, std::chrono::system_clock::now()));
  });
  start_relay(*relay);

  // 6. The event settings.
  EventConfigMap map = load_event_config_map(SETTINGS_FILE);
  running.set_settings(first_entry_settings(map));
  running.set_event_config_map(std::move(map));
  const EventSettings settings = running.settings();

  // 7. The stores for the event, and the composer on them.
  StartList s_list(settings.event_id);
  Leaderboard l_board(settings.event_id);
  ObsOverlay overlay(obs_writer);
  QueuedSpeech speech;
  SystemWallClock clock;
  RunningLake lake(running);
  Composer the_composer(l_board, s_list, ComposerPorts{overlay, speech, lines, clock, lake});
  composer = &the_composer;

  // 8., 9. The event ID in OBS and the start-up log line.
  obs_writer.send_text_to_obs(TEXT_SOURCE_EVENT, settings.event_id, SMALL_FONT_SIZE);
  log_message("Monitored target is " + settings.output_prefix + ", lake is " + settings.lake_target);

  // 10. The replay, driven by the window's one-shot timer.
  Replay replay([&the_composer](const Json& message, const std::string& source) {
                  the_composer.process_zel_message(message, Json(source));
                },
                [&lines](const std::string& text) { lines.set_status(text); }, one_shot_timer(qt));

  // 11. The window.
  std::optional<EventSettingsActions> settings_actions;
  ControlWindow* window_pointer = nullptr;
  WindowActions actions;
  actions.speak = [](const std::string& text) { speak_async(text); };
  actions.save = [&settings_actions] { settings_actions->save_event_config(); };
  std::optional<SettingsReapply> settings_reapply;
  actions.re_init = [&settings_actions, &settings_reapply] {
    settings_actions->re_init_event();
    settings_reapply->reapply(ProgramSettings::read(SETTINGS_FILE));
  };
  actions.start_listening = [&listener] { listener.start_socketio_thread(); };
  actions.stop_listening = [&listener] { listener.stop_socketio(); };
  actions.browse = [&window_pointer] {
    const QString chosen = QFileDialog::getOpenFileName(window_pointer, QString(), QString(),
                                                        QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    if (!chosen.isEmpty()) window_pointer->set_sim_file(chosen.toStdString());
  };
  actions.run_test = [&replay, &window_pointer] {
    replay.run_simulation(window_pointer->sim_file(), window_pointer->sim_count(), window_pointer->sim_delay());
  };
  ControlWindow window(settings, std::move(actions));
  window_pointer = &window;
  settings_actions.emplace(running, s_list, window,
                           [&obs_writer](const std::string& event_id) {
                             obs_writer.send_text_to_obs(TEXT_SOURCE_EVENT, event_id, SMALL_FONT_SIZE);
                           },
                           SETTINGS_FILE);
  lines.attach(window);
  PipelineQueueControls queue_controls(pipeline);
  OperatorConsole operator_console(
      window,
      ConsolePorts{queue_controls,
                   [&pronunciations_in_use](const Pronunciations& edited) { pronunciations_in_use.use(edited); },
                   [](const std::string& line) { log_message(line); }, SETTINGS_FILE},
      pronunciations);
  console.attach(operator_console.status(), operator_console.on_air());
  settings_reapply.emplace(program_settings, [](const std::string& line) { log_message(line); });
  settings_reapply->add_owner("obs", "from the next overlay update", [&obs_writer](const ProgramSettings& changed) {
    obs_writer.use_connection(read_obs_connection(changed));
  });
  settings_reapply->add_owner("speech", "from the next sentence",
                              [&pipeline, &local_voice_chosen, &show_voice](const ProgramSettings& changed) {
                                const SpeechSettings read = read_speech_settings(changed);
                                pipeline.use_parts(speech_parts(read));
                                local_voice_chosen = read.engine == LOCAL_ENGINE;
                                show_voice(pipeline.voice_state());
                              });
  settings_reapply->add_owner(
      PRONUNCIATIONS_SECTION, "from the next sentence",
      [&pronunciations_in_use, &operator_console](const ProgramSettings& changed) {
        const Pronunciations read = Pronunciations::from_settings(changed.section(PRONUNCIATIONS_SECTION).values);
        pronunciations_in_use.use(read);
        operator_console.pronunciations().show_pronunciations(read);
      });
  settings_reapply->add_owner(SCORING_SERVICE_SECTION, "from the next Start Listening",
                              [&connection](const ProgramSettings& changed) {
                                connection.use_section(changed.section(SCORING_SERVICE_SECTION));
                              });
  window.show();

  // 12. The four texts of the last run are blanked.
  for (const char* source : {TEXT_SOURCE_MID, TEXT_SOURCE_BOT, TEXT_SOURCE_BOARD, TEXT_SOURCE_ORDER}) {
    obs_writer.send_text_to_obs(source, "", LARGE_FONT_SIZE);
  }

  // 13. Messages that waited during start-up go on; the window runs until closed.
  gate.open();
  close_on_stop_signal(window);
  QApplication::exec();

  // Every other thread is a daemon: nothing is stopped or flushed on the way out.
  std::cout.flush();
  std::_Exit(0);
}

}  // namespace tamsel
