// The announcer's wiring: start-up in its fixed order, the window, and the
// threads that carry the work. Every thread of the program:
//
// | thread                 | started by              | may block on                          | never waits for      |
// |------------------------|-------------------------|---------------------------------------|----------------------|
// | window thread (main)   | the program             | the rehearsal's composer (a replayed  | a network peer; a    |
// |                        |                         | message, on boards of its own),       | thread in the live   |
// |                        |                         | settings and cache files              | composer             |
// | "OBSWriter"            | run_announcer, once the | one OBS round trip on its kept        | the composer, the    |
// |                        | secrets are known       | session (bounded), its retry pause,   | window               |
// |                        |                         | the idle check every 3 s (a ping,     |                      |
// |                        |                         | bounded; a new session when none)     |                      |
// | "TTSWorker"            | start_tts_worker        | the voice service (bounded), playback | the composer         |
// |                        |                         | (its first sound reaching the device, |                      |
// |                        |                         | its end)                              |                      |
// | "TTSAsync-{n}"         | speak_async, at most 3  | the same as "TTSWorker"               | the composer         |
// |                        | at once, each speaking  |                                       |                      |
// |                        | the one-offs waiting    |                                       |                      |
// | "{speaker}-play"       | each announcement of    | the voice's next sound, the sound     | the composer         |
// |                        | TTSWorker or TTSAsync   | device                                |                      |
// | "zel_relay_thread"     | start_relay             | accept (1 s time-out), the pause      | the composer         |
// |                        |                         | before it binds a taken port again    |                      |
// | "ZelLegacyTcpReceiver" | the relay, per          | its socket, the start-up gate, the    | OBS, speech          |
// |                        | connection (at most 64) | composer lock                         |                      |
// | "SocketIOConnect"      | "Start Listening"       | the attempt before it, one attempt    | a handler, the       |
// |                        | (the listener's)        | (bounded), the end of the previous    | composer             |
// |                        |                         | reader thread                         |                      |
// | "SocketIOClient"       | SocketIoClient::connect | the link (bounded), the reconnection  | a handler, the       |
// |                        |                         | delay                                 | composer             |
// | "SocketIOHandler"      | the client sio          | the start-up gate, the composer lock  | a network peer       |
// | "HostLookup"           | look_up_host, per       | the system's resolver (unbounded; its | anything: detached,  |
// |                        | host-name look-up       | caller stops waiting at its limit)    | it ends by itself    |
// | "ConnectionTest"       | each Test of the        | the one peer it tries (bounded), the  | the window, the      |
// |                        | Connections dialog      | sample's playback                     | composer: detached   |
// | "GraphicsServer"       | start_graphics_server,  | nothing: every socket of its pages is | the composer, the    |
// |                        | step 1                  | asynchronous and bounded; the on-air  | window, a page       |
// |                        |                         | state's short lock                    |                      |
//
// Every one of them but the window thread starts through start_named_thread
// (core/named_thread.h), which names it and logs whatever reaches its top.
//
// The composer hands OBS updates to "OBSWriter", the same texts to the
// graphics' on-air state (which "GraphicsServer" sends on to the pages) and
// sentences to the speech queue, so the composer lock is never held across
// a network round trip.
// "OBSWriter", "SocketIOConnect", "SocketIOHandler", the relay and its
// receivers, and the speaking threads (which voice speaks, the queue's
// changes) report to the console under its own short lock, which hands the
// report to the window thread without waiting for it.
#include "app/announcer_app.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "announcer/composer.h"
#include "announcer/system_wall_clock.h"
#include "app/connection_checks.h"
#include "app/connections_apply.h"
#include "app/connections_dialog.h"
#include "app/console_reports.h"
#include "app/control_window.h"
#include "app/credential_store.h"
#include "app/event_settings.h"
#include "app/graphics_controls.h"
#include "app/graphics_overlay.h"
#include "app/graphics_program.h"
#include "app/obs_overlay.h"
#include "app/operator_console.h"
#include "app/peer_reports.h"
#include "app/pipeline_queue_controls.h"
#include "app/program_secrets.h"
#include "app/pronunciations_in_use.h"
#include "app/queued_speech.h"
#include "app/rehearsal_composer.h"
#include "app/replay.h"
#include "app/running_lake.h"
#include "app/scoring_service_connection.h"
#include "app/scoring_service_listener.h"
#include "app/settings_reapply.h"
#include "app/startup_gate.h"
#include "app/voice_line.h"
#include "app/window_lines.h"
#include "core/application_logger.h"
#include "core/console.h"
#include "core/platform_core_dumps.h"
#include "core/platform_credentials.h"
#include "core/program_context.h"
#include "core/render.h"
#include "core/text.h"
#include "core/platform_thread_name.h"
#include "core/named_thread.h"
#include "core/obs_input_names.h"
#include "core/program_settings.h"
#include "intake/socketio_client.h"
#include "intake/legacy_tcp_relay.h"
#include "intake/stop_signals.h"
#include "output/graphics/graphics_feed.h"
#include "output/obs/obs_writer.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/speech_program.h"
#include "results/leaderboard.h"
#include "results/start_list.h"

namespace tamsel {

namespace {

constexpr const char* kRelayHost = "127.0.0.1";
constexpr unsigned short kRelayPort = 6002;

// The relay on its own daemon thread. A port held by another program is
// waited for; a relay that fails otherwise ends alone.
void start_relay(SocketIORelayServer& relay) {
  start_named_thread("zel_relay_thread", [&relay] {
    try {
      relay.start(false, SocketIORelayServer::BindFailure::waited_out);
    } catch (const std::exception& e) {
      console_line(std::string("The legacy relay is not running: ") + e.what());
    }
  }).detach();
}

// The top-level "diagnostics" object's "coreDumps": true lets a crash write a
// core file again, for a developer; it then holds the secrets in memory.
void apply_core_dump_setting(const ProgramSettings& program_settings) {
  if (!setting_flag(program_settings.section("diagnostics"), "coreDumps", false)) return;
  std::string error;
  if (allow_core_dumps(true, error)) {
    console_line("Core dumps are on (\"coreDumps\" in \"diagnostics\"): a crash may write the OBS password and "
                 "the speech key into a core file");
  } else {
    console_line("Core dumps stay off: " + error);
  }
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
  // Before any secret is read: a crash must not leave them in a core file.
  std::string no_dumps_error;
  if (!allow_core_dumps(false, no_dumps_error)) console_line("Core dumps cannot be switched off: " + no_dumps_error);
  // Before the window toolkit and the credential store reach for the bus.
  keep_session_bus_from_autolaunching();
  QApplication qt(argc, argv);
  // The desktop entry's name lets the desktop show its icon for the window.
  QGuiApplication::setDesktopFileName("tamsel");
  QApplication::setWindowIcon(QIcon(":/tamsel.png"));
  install_stop_signal_handlers();
  // The folder the announcer was started in, its application log (whose mirror
  // file is settled here, before the first line) and the console, handed to
  // every owner below that writes a file, logs or prints.
  const ProgramContext context{std::filesystem::current_path(), application_logger(), std::cout};

  // Start-up runs in thirteen steps, numbered below in the order they run. The
  // relay listens from step 5, before the stores (step 7) and the window's
  // lines (step 11) exist, so a line that comes meanwhile waits at the gate
  // until step 13.
  // 1. The program-wide values; nothing connects yet. The settings file is
  // read here, once: each owner gets its own object of it, and step 6 takes
  // the events from the same reading. Re-init reads it again, once.
  // Every OBS update goes through the writer, which talks to OBS on its own
  // thread and tells the console what it sent and how OBS is.
  // The OBS password and the cloud key come from their environment
  // variables or the system's credential store, never from the file; the
  // store answers once the window's event loop runs, and the OBS writer
  // starts then (updates handed to it meanwhile wait for it).
  const ProgramSettings program_settings = ProgramSettings::read(SETTINGS_FILE);
  if (!program_settings.fault().empty()) {
    console_line("The local voice speaks until a readable settings file names another voice");
  }
  apply_core_dump_setting(program_settings);
  ProgramSettings settings_read_last = program_settings;
  const CredentialStore credential_store;
  ProgramSecrets secrets;
  ConsoleReports console;
  ObsWriter obs_writer(obs_connection_with(program_settings, secrets));
  obs_writer.set_observer({[&console](const ObsUpdate& update, bool confirmed) {
                             if (update.kind == ObsUpdate::Kind::text) {
                               console.show_sent(update.input, update.text, confirmed);
                             }
                           },
                           [&console](const ObsStateChange& change) {
                             console.show_peer_state(Peer::obs, with_setup_hint(obs_peer_state(change)));
                           }});
  // The broadcast graphics' server, on its own thread; the composer's OBS
  // texts reach it too (step 7). Like every daemon it lives until the end.
  GraphicsServer* graphics_server =
      start_graphics_server(graphics_settings(program_settings.section(GRAPHICS_SECTION)), context, console).release();
  std::optional<GraphicsFeed> graphics_feed;
  if (graphics_server) graphics_feed.emplace(graphics_server->on_air());
  GraphicsFeed* const graphics = graphics_feed ? &*graphics_feed : nullptr;
  RunningSettings running;
  WindowLines lines;
  SocketIoClient sio;
  StartupGate gate;
  Composer* composer = nullptr;

  // 2. The speech worker; the voice says the names of "pronunciations" the
  // way they are spelt there, and tells the console which voice speaks.
  const SpeechSettings speech_settings = speech_settings_with(program_settings, secrets);
  SpeechPipeline pipeline(speech_parts(speech_settings));
  const Pronunciations pronunciations =
      Pronunciations::from_settings(program_settings.section(PRONUNCIATIONS_SECTION).values);
  PronunciationsInUse pronunciations_in_use(pronunciations);
  pipeline.set_text_transform(
      [&pronunciations_in_use](const std::string& text) { return pronunciations_in_use.apply(text); });
  // An unreadable settings file is why the local voice speaks: the voice line says so.
  const auto voice_problem = [](const SpeechSettings& read, const ProgramSettings& from) {
    return read.engine_problem.empty() ? from.fault() : read.engine_problem;
  };
  VoiceLine voice_line(console, speech_settings.engine == LOCAL_ENGINE, voice_problem(speech_settings, program_settings));
  pipeline.set_voice_observer([&voice_line](const VoiceState& state) { voice_line.show_voice(state); });
  pipeline.set_output_observer([&voice_line](const std::string& failure) { voice_line.show_output(failure); });
  voice_line.show_voice(pipeline.voice_state());
  pipeline.start_tts_worker();
  const auto use_speech = [&pipeline, &voice_line, &voice_problem, &secrets](const ProgramSettings& changed) {
    const SpeechSettings read = speech_settings_with(changed, secrets);
    pipeline.use_parts(speech_parts(read));
    voice_line.choose_local(read.engine == LOCAL_ENGINE, voice_problem(read, changed));
    voice_line.show_voice(pipeline.voice_state());
  };
  // The secrets go to their owners once they are known; the console's OBS
  // line waits for them to say whether a password is set.
  read_program_secrets(credential_store, secrets, context.log_line(),
                       [&obs_writer, &console, &secrets, &settings_read_last, &use_speech] {
                         obs_writer.use_connection(obs_connection_with(settings_read_last, secrets));
                         console.show_peer_state(
                             Peer::obs, obs_first_state(secrets.obs_password.source != SecretSource::none,
                                                        std::chrono::system_clock::now()));
                         obs_writer.start();
                         if (secrets.speech_key.source == SecretSource::credential_store) {
                           use_speech(settings_read_last);
                         }
                       });

  // 3. The log files and the mirror log directory: settled with the context.

  // 4. The scoring service's handlers, registered without connecting.
  ScoringServiceConnection connection(sio, program_settings.section(SCORING_SERVICE_SECTION));
  ScoringServiceListener listener(
      connection, [&lines](const std::string& text) { lines.set_status(text); },
      [&lines](const std::string& text) { lines.set_last_event(text); },
      [&pipeline](const std::string& text) { pipeline.speak_async(text); },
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
  relay->set_idle_limit(relay_idle_limit(program_settings.section(RELAY_SECTION)));
  relay->observe_state([&console](const SocketIORelayServer::ListenState& state) {
    console.show_peer_state(Peer::legacy_relay,
                            relay_peer_state(state, std::chrono::system_clock::now()));
  });
  start_relay(*relay);

  // 6. The event settings.
  EventConfigMap map = read_event_config_map(program_settings.document());
  running.set_settings(first_entry_settings(map));
  running.set_event_config_map(std::move(map));
  const EventSettings settings = running.settings();

  // 7. The stores for the event, and the composer on them.
  StartList s_list(context, settings.event_id);
  Leaderboard l_board(context, settings.event_id);
  // A refused event ID has said so already.
  if (trim_white_space(settings.event_id).empty()) {
    console_line("No event is set: scores are kept in memory only and are gone after a restart");
  }
  ObsOverlay obs_overlay(obs_writer);
  GraphicsOverlay overlay(obs_overlay, graphics);
  QueuedSpeech speech(pipeline);
  SystemWallClock clock;
  RunningLake lake(running);
  const ComposerPorts composer_ports{overlay, speech, lines, clock, lake};
  Composer the_composer(context, l_board, s_list, composer_ports);
  composer = &the_composer;

  // 8., 9. The event ID in OBS (and the graphics' event badge, with the
  // lake) and the start-up log line.
  const auto show_event = [&overlay, graphics](const EventSettings& shown) {
    if (graphics) graphics->lake(shown.lake_target);
    overlay.send_text_to_obs(TEXT_SOURCE_EVENT, shown.event_id, SMALL_FONT_SIZE);
  };
  show_event(settings);
  context.log("Monitored target is " + settings.output_prefix + ", lake is " + settings.lake_target);

  // 10. The replay, driven by the window's one-shot timer, on boards of its
  // own: a rehearsal leaves the live standings and their files as they are.
  RehearsalComposer rehearsal(context, composer_ports);
  Replay replay(context, [&rehearsal](const Json& message, const std::string& source) {
                  rehearsal.process_zel_message(message, source);
                },
                [&lines](const std::string& text) { lines.set_status(text); }, one_shot_timer(qt));

  // 11. The window.
  std::optional<EventSettingsActions> settings_actions;
  ControlWindow* window_pointer = nullptr;
  WindowActions actions;
  actions.speak = [&pipeline](const std::string& text) { pipeline.speak_async(text); };
  actions.save = [&settings_actions] { settings_actions->save_event_config(); };
  std::optional<SettingsReapply> settings_reapply;
  PronunciationsEditor* pronunciations_editor = nullptr;
  actions.re_init = [&settings_actions, &settings_reapply, &pronunciations_editor, &settings_read_last] {
    if (!pronunciations_editor->may_replace_edits()) return;
    // A file that cannot be used leaves the objects in use, and the dialog shows those.
    ProgramSettings read = re_init_program(*settings_reapply, *settings_actions, SETTINGS_FILE);
    if (read.usable()) settings_read_last = std::move(read);
  };
  actions.start_listening = [&listener] { listener.start_socketio_thread(); };
  actions.stop_listening = [&listener] { listener.stop_socketio(); };
  actions.browse = [&window_pointer] {
    const QString chosen = QFileDialog::getOpenFileName(window_pointer, QString(), QString(),
                                                        QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    if (!chosen.isEmpty()) window_pointer->set_sim_file(chosen.toStdString());
  };
  actions.run_test = [&replay, &rehearsal, &window_pointer] {
    rehearsal.begin_run();
    replay.run_simulation(window_pointer->sim_file(), window_pointer->sim_count(), window_pointer->sim_delay());
  };
  ControlWindow window(settings, std::move(actions));
  window_pointer = &window;
  settings_actions.emplace(running, s_list, window,
                           [&show_event, &running](const std::string& event_id) {
                             EventSettings shown = running.settings();
                             shown.event_id = event_id;
                             show_event(shown);
                           },
                           SETTINGS_FILE);
  lines.attach(window);
  // The console's Connections dialog sets up OBS, the scoring service, the
  // voice and the sound output; OK writes what changed and hands it on as
  // Re-init does (the owners are added below).
  const ConnectionChecks connection_checks(
      {}, [&console](const ObsSceneCheck& found) { console.show_input_kinds(found.inputs); });
  QPointer<ConnectionsDialog> connections_shown;
  const auto open_connections = [&] {
    const ConnectionsApplyPorts apply_ports{SETTINGS_FILE, *settings_reapply, secrets, credential_store,
                                            context.log_line(),
                                            [&settings_read_last](const ProgramSettings& read) {
                                              settings_read_last = read;
                                            }};
    show_connections_dialog(connections_shown, [&] {
      return new ConnectionsDialog(
          settings_read_last, secrets, connection_checks,
          [apply_ports](const ConnectionsChange& change) { return apply_connections(change, apply_ports); }, &window);
    });
  };
  PipelineQueueControls queue_controls(pipeline);
  OperatorConsole operator_console(
      window,
      ConsolePorts{queue_controls,
                   [&pronunciations_in_use](const Pronunciations& edited) { pronunciations_in_use.use(edited); },
                   context.log_line(), SETTINGS_FILE, open_connections},
      pronunciations);
  console.attach(operator_console.status(), operator_console.on_air());
  if (graphics_server) {
    GraphicsOnAir& on_air = graphics_server->on_air();
    const auto log = context.log_line();
    window.add_panel(QStringLiteral("Graphics"),
                     new GraphicsControls(
                         {[&on_air, log](Graphic graphic, GraphicMode mode) {
                            on_air.set_mode(graphic, mode);
                            log(std::string("Graphics: ") + graphic_name(graphic) + " set to " +
                                graphic_mode_name(mode) + " by the operator");
                          },
                          [&on_air, log] {
                            on_air.clear_all();
                            log("Graphics cleared by the operator: every graphic is hidden");
                          },
                          [&on_air, log](const std::string& theme) {
                            on_air.set_theme(theme);
                            log("Graphics theme " + theme + " chosen by the operator");
                          },
                          graphics_themes(graphics_server->folders()), on_air.theme()}),
                     0);
  }
  pronunciations_editor = &operator_console.pronunciations();
  replay.on_running([&operator_console](bool replaying) { operator_console.on_air().show_test_replay(replaying); });
  settings_reapply.emplace(program_settings, context.log_line());
  settings_reapply->add_owner("obs", "from the next overlay update",
                              [&obs_writer, &secrets](const ProgramSettings& changed) {
                                obs_writer.use_connection(obs_connection_with(changed, secrets));
                              });
  settings_reapply->add_owner("speech", "from the next sentence", use_speech);
  settings_reapply->add_owner(
      PRONUNCIATIONS_SECTION, "from the next sentence",
      [&pronunciations_in_use, &operator_console](const ProgramSettings& changed) {
        const Pronunciations read = Pronunciations::from_settings(changed.section(PRONUNCIATIONS_SECTION).values);
        pronunciations_in_use.use(read);
        operator_console.pronunciations().show_pronunciations(read);
      });
  settings_reapply->add_owner(GRAPHICS_SECTION, "for the theme; a new host or port at the next start",
                              [graphics_server](const ProgramSettings& changed) {
                                if (!graphics_server) return;
                                const std::string theme = graphics_settings(changed.section(GRAPHICS_SECTION)).theme;
                                const auto themes = graphics_themes(graphics_server->folders());
                                if (std::find(themes.begin(), themes.end(), theme) == themes.end()) {
                                  throw std::runtime_error("the graphics theme \"" + theme + "\" is not there");
                                }
                                graphics_server->on_air().set_theme(theme);
                              });
  settings_reapply->add_owner(SCORING_SERVICE_SECTION, "from the next Start Listening",
                              [&connection](const ProgramSettings& changed) {
                                connection.use_section(changed.section(SCORING_SERVICE_SECTION));
                              });
  window.show();

  // 12. The four texts of the last run are blanked.
  for (const char* source : {TEXT_SOURCE_MID, TEXT_SOURCE_BOT, TEXT_SOURCE_BOARD, TEXT_SOURCE_ORDER}) {
    overlay.send_text_to_obs(source, "", LARGE_FONT_SIZE);
  }

  // 13. Messages that waited during start-up go on; the window runs until closed.
  gate.open();
  close_on_stop_signal(window);
  QApplication::exec();

  // Every other thread is a daemon: nothing is stopped or flushed on the way
  // out. What the queue drops is named in the log, so it can be told afterwards.
  if (const std::string dropped = SpeechQueuePanel::closing_text(queue_controls.state()); !dropped.empty()) {
    context.log(dropped);
  }
  std::cout.flush();
  std::_Exit(0);
}

}  // namespace tamsel
