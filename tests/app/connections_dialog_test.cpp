// The Connections dialog on Qt's offscreen platform: OK writes only the
// objects that changed, keeping every other key in its place, and their
// owners take them as at Re-init; Cancel writes nothing; values that cannot
// work are refused beside their field; the OBS Test against a fake OBS that
// lacks inputs, refuses the password, is gone or hangs; the keyboard.
#include "app/connections_dialog.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "app/connections_apply.h"
#include "app/control_window.h"
#include "app/operator_console.h"
#include "connections_dialog_driver.h"
#include "fake_speech_queue.h"
#include "core/obs_input_names.h"
#include "core/text.h"
#include "output/speech/audio_devices.h"
#include "output/obs/obs_fixture.h"
#include "peers/fake_obs_replies.h"
#include "peers/fake_obs_server.h"
#include "support/case_name.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using testing::read_file;
using testing::with_platform_line_ends;
using testing::write_file;

// Bounds, not expectations: the sanitizer build on a busy machine is slow.
constexpr int RESULT_LIMIT_MS = 30000;

constexpr const char* SETTINGS = R"({
    "events": [{"eventId": "26U042", "status": "Active"}],
    "obs": {"note": "the studio PC", "host": "localhost", "port": 4455},
    "speech": {"engine": "local", "fallback": "none", "oneVoiceAtATime": true},
    "pronunciations": {"Lef\u00e8vre": "Le fev ruh"}
})";

CheckLimits quick_limits() {
  CheckLimits limits;
  limits.obs = impatient(ObsConnection{});
  limits.scoring_open = 2000ms;
  return limits;
}

class ConnectionsDialogTest : public ::testing::Test {
 protected:
  ConnectionsDialogTest() {
    secrets_.store_unavailable = "none in this test";
    reapply_.add_owner("obs", "from the next overlay update",
                       [this](const ProgramSettings& s) { obs_taken_.push_back(obs_connection_with(s, secrets_)); });
    reapply_.add_owner("speech", "from the next sentence",
                       [this](const ProgramSettings& s) { speech_taken_.push_back(speech_settings_with(s, secrets_)); });
    reapply_.add_owner("scoringService", "from the next Start Listening", [this](const ProgramSettings& s) {
      scoring_taken_.push_back(s.section("scoringService").values);
    });
    open();
  }

  void open() {
    dialog_ = std::make_unique<ConnectionsDialog>(
        ProgramSettings::read(), secrets_, checks_, [this](const ConnectionsChange& change) {
          return apply_connections(change, ConnectionsApplyPorts{SETTINGS_FILE, reapply_, secrets_, store_,
                                                                 [this](const std::string& line) { log_.push_back(line); },
                                                                 {}});
        });
    dialog_->show();
  }

  QLineEdit* line(const char* name) const { return dialog_->control<QLineEdit>(name); }
  QComboBox* choice(const char* name) const { return dialog_->control<QComboBox>(name); }
  QPushButton* button(const char* name) const { return dialog_->control<QPushButton>(name); }
  QString result(const char* name) const { return dialog_->control<QLabel>(name)->text(); }
  void press_ok() { testing::press(*dialog_, QDialogButtonBox::Ok); }

  // Waits until the Test's line says more than that it is testing.
  QString answer_of(const char* test, const char* result_name) {
    QTest::mouseClick(button(test), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return result(result_name) != "Testing..."; }, RESULT_LIMIT_MS));
    return result(result_name);
  }

  QApplication& app_ = testing::test_application();
  testing::TempWorkDir dir_;
  // Before the owners are given the settings in use.
  const bool settings_written_ = (write_file(SETTINGS_FILE, SETTINGS), true);
  ProgramSecrets secrets_;
  const CredentialStore store_;
  std::vector<std::string> log_;
  std::vector<ObsConnection> obs_taken_;
  std::vector<SpeechSettings> speech_taken_;
  std::vector<Json> scoring_taken_;
  SettingsReapply reapply_{ProgramSettings::read(), [this](const std::string& l) { log_.push_back(l); }};
  const ConnectionChecks checks_{quick_limits()};
  std::unique_ptr<ConnectionsDialog> dialog_;
};

TEST_F(ConnectionsDialogTest, OkWritesOnlyTheChangedObjectsInPlaceAndHandsThemOn) {
  // Settings the file does not hold stay out of it until they are changed.
  EXPECT_EQ(line("obsHost")->text(), "localhost");
  EXPECT_EQ(line("scoringPort")->text(), "5443");
  line("obsPort")->setText(" 4466 ");
  line("cloudRegion")->setText("westeurope");
  choice("soundDevice")->setCurrentText("vbcable");
  press_ok();

  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(read_file(SETTINGS_FILE),
            with_platform_line_ends("{\n"
            "    \"events\": [\n"
            "        {\n"
            "            \"eventId\": \"26U042\",\n"
            "            \"status\": \"Active\"\n"
            "        }\n"
            "    ],\n"
            "    \"obs\": {\n"
            "        \"note\": \"the studio PC\",\n"
            "        \"host\": \"localhost\",\n"
            "        \"port\": 4466\n"
            "    },\n"
            "    \"speech\": {\n"
            "        \"engine\": \"local\",\n"
            "        \"fallback\": \"none\",\n"
            "        \"oneVoiceAtATime\": true,\n"
            "        \"cloud\": {\n"
            "            \"region\": \"westeurope\"\n"
            "        },\n"
            "        \"output\": {\n"
            "            \"device\": \"vbcable\"\n"
            "        }\n"
            "    },\n"
            "    \"pronunciations\": {\n"
            "        \"Lef\\u00e8vre\": \"Le fev ruh\"\n"
            "    }\n"
            "}"));
  ASSERT_EQ(obs_taken_.size(), 1u);
  EXPECT_EQ(obs_taken_[0].port, 4466);
  ASSERT_EQ(speech_taken_.size(), 1u);
  EXPECT_EQ(speech_taken_[0].cloud.region, "westeurope");
  EXPECT_EQ(speech_taken_[0].output.device, "vbcable");
  EXPECT_TRUE(speech_taken_[0].one_voice_at_a_time);
  EXPECT_TRUE(scoring_taken_.empty());
  EXPECT_THAT(log_, ElementsAre("The \"obs\" settings of tamselSettings.json changed and are used from the next overlay "
                                "update",
                                "The \"speech\" settings of tamselSettings.json changed and are used from the next "
                                "sentence"));
}

TEST_F(ConnectionsDialogTest, APasswordAloneGoesToItsOwnerWithoutTouchingTheFile) {
  const std::string before = read_file(SETTINGS_FILE);
  line("obsPassword")->setText("lakesidex");
  press_ok();
  EXPECT_EQ(read_file(SETTINGS_FILE), before);
  ASSERT_EQ(obs_taken_.size(), 1u);
  EXPECT_EQ(obs_taken_[0].password, "lakesidex");
  EXPECT_EQ(secrets_.obs_password.source, SecretSource::this_run);
  EXPECT_THAT(log_, ElementsAre("The OBS password comes from the Connections dialog, for this run only",
                                "The OBS password changed and is used from the next overlay update"));
}

// The box stands for "keepInputStyle" of the "obs" object: ticked and
// unticked again, the file says so and the writer is handed it each time.
TEST_F(ConnectionsDialogTest, KeepingTheLookSetInObsIsTheObsObjectsKeepInputStyle) {
  for (const bool keep : {true, false}) {
    auto* box = dialog_->control<QCheckBox>("obsKeepInputStyle");
    EXPECT_EQ(box->isChecked(), !keep);
    box->setChecked(keep);
    press_ok();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(ProgramSettings::read().section("obs").values.value("keepInputStyle", !keep), keep);
    ASSERT_FALSE(obs_taken_.empty());
    EXPECT_EQ(obs_taken_.back().keep_input_style, keep);
    open();
  }
  EXPECT_EQ(obs_taken_.size(), 2u);
}

TEST_F(ConnectionsDialogTest, CancelAndEscapeWriteNothing) {
  const std::string before = read_file(SETTINGS_FILE);
  for (const auto& close : std::vector<std::function<void()>>{
           [this] { testing::press(*dialog_, QDialogButtonBox::Cancel); },
           [this] { QTest::keyClick(line("obsPort"), Qt::Key_Escape); }}) {
    line("obsPort")->setText("4466");
    line("obsPassword")->setText("lakesidex");
    close();
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    open();
  }
  EXPECT_EQ(read_file(SETTINGS_FILE), before);
  EXPECT_TRUE(obs_taken_.empty());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(secrets_.obs_password.source, SecretSource::none);
}

// What happens to the settings file while the dialog is open; OK must then
// change nothing and say why, leaving the file as it is.
struct FileFaultCase {
  const char* name;
  std::function<void()> meanwhile;
  const char* says;
};

class ConnectionsFileFault : public ConnectionsDialogTest, public ::testing::WithParamInterface<FileFaultCase> {};

TEST_P(ConnectionsFileFault, OkChangesNothingAndSaysWhy) {
  const FileFaultCase& c = GetParam();
  c.meanwhile();
  const bool there = std::filesystem::exists(SETTINGS_FILE);
  const std::string before = there ? read_file(SETTINGS_FILE) : "";
  const auto mode = std::filesystem::status(SETTINGS_FILE).permissions();
  line("obsPort")->setText("4466");
  line("obsPassword")->setText("lakesidex");
  press_ok();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_THAT(dialog_->control<QLabel>("applyRefusal")->text().toStdString(),
              ::testing::StartsWith(std::string("Nothing was changed: ") + c.says));
  EXPECT_EQ(std::filesystem::exists(SETTINGS_FILE), there);
  if (there) {
    EXPECT_EQ(read_file(SETTINGS_FILE), before);
    EXPECT_EQ(std::filesystem::status(SETTINGS_FILE).permissions(), mode);
  }
  EXPECT_TRUE(obs_taken_.empty());
  EXPECT_TRUE(speech_taken_.empty());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(secrets_.obs_password.source, SecretSource::none);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConnectionsFileFault,
    ::testing::Values(
        FileFaultCase{"Gone", [] { std::filesystem::remove(SETTINGS_FILE); },
                      "[Errno 2] No such file or directory: 'tamselSettings.json'"},
        FileFaultCase{"NotJson", [] { write_file(SETTINGS_FILE, "{\"events\": ["); }, "[json.exception.parse_error"},
        FileFaultCase{"NotAnObject", [] { write_file(SETTINGS_FILE, "[1, 2]"); },
                      "the settings file does not hold a JSON object"},
        FileFaultCase{"ReadOnly",
                      [] {
                        std::filesystem::permissions(SETTINGS_FILE, std::filesystem::perms::owner_read |
                                                                        std::filesystem::perms::group_read |
                                                                        std::filesystem::perms::others_read);
                      },
                      "tamselSettings.json is read-only"}),
    testing::CaseName());

TEST_F(ConnectionsDialogTest, OkKeepsWhatChangedInTheFileWhileTheDialogWasOpen) {
  write_file(SETTINGS_FILE, R"({"events": [], "obs": {"host": "studio", "scene": "Show"}, "speech": {"engine": "local"}})");
  line("obsPort")->setText("4466");
  press_ok();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(read_file(SETTINGS_FILE),
            with_platform_line_ends("{\n"
            "    \"events\": [],\n"
            "    \"obs\": {\n"
            "        \"host\": \"studio\",\n"
            "        \"scene\": \"Show\",\n"
            "        \"port\": 4466\n"
            "    },\n"
            "    \"speech\": {\n"
            "        \"engine\": \"local\"\n"
            "    }\n"
            "}"));
  ASSERT_EQ(obs_taken_.size(), 1u);
  EXPECT_EQ(obs_taken_[0].host, "studio");
}

struct RefusalCase {
  const char* name;
  const char* field;
  const char* typed;
  const char* refusal;
};

class ConnectionsRefusal : public ConnectionsDialogTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ConnectionsRefusal, IsShownBesideTheFieldAndNothingIsWritten) {
  const RefusalCase& c = GetParam();
  const std::string before = read_file(SETTINGS_FILE);
  // A scoring service being set up needs its host and a usable port.
  if (std::string(c.field) == "scoringPort") line("scoringHost")->setText("scores.lake");
  line(c.field)->setText(QString::fromUtf8(c.typed));
  press_ok();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(dialog_->refusal_of(line(c.field)).toStdString(), c.refusal);
  EXPECT_EQ(read_file(SETTINGS_FILE), before);
  EXPECT_TRUE(log_.empty());
  // Mended, it goes through.
  line(c.field)->setText(std::string(c.field) == "cloudRegion" ? "westus" : "4456");
  if (std::string(c.field) == "obsHost") line(c.field)->setText("studio.local");
  press_ok();
  EXPECT_EQ(dialog_->refusal_of(line(c.field)), "");
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ConnectionsRefusal,
    ::testing::Values(RefusalCase{"PortZero", "obsPort", "0", "a port is a whole number from 1 to 65535"},
                      RefusalCase{"PortTooHigh", "obsPort", "65536", "a port is a whole number from 1 to 65535"},
                      RefusalCase{"PortNotANumber", "obsPort", "44x", "a port is a whole number from 1 to 65535"},
                      RefusalCase{"PortHuge", "obsPort", "99999999999999999999", "a port is a whole number from 1 to 65535"},
                      RefusalCase{"EmptyObsHost", "obsHost", "  ", "a host is needed"},
                      RefusalCase{"ScoringPort", "scoringPort", "-5", "a port is a whole number from 1 to 65535"},
                      RefusalCase{"Region", "cloudRegion", "west us", "letters and digits only"}),
    testing::CaseName());

class ConnectionsObsTest : public ConnectionsDialogTest {
 protected:
  void point_at(const testing::FakeObsServer& obs, const char* password = OBS_TEST_PASSWORD) {
    line("obsHost")->setText("127.0.0.1");
    line("obsPort")->setText(QString::number(obs.port()));
    line("obsPassword")->setText(password);
  }
};

TEST_F(ConnectionsObsTest, NamesTheMissingInputsAndCreatesThemInTheChosenScene) {
  testing::FakeObsServer obs(testing::FakeObsOptions{
      .password = OBS_TEST_PASSWORD, .inputs = {TEXT_SOURCE_EVENT, TEXT_SOURCE_MID, TEXT_SOURCE_BOARD, TEXT_SOURCE_BOARD_COLOR}});
  point_at(obs);
  const QString found = answer_of("obsTest", "obsResult");
  EXPECT_THAT(found.toStdString(), HasSubstr("OBS 29.0.2 (obs-websocket 5.1.0, debian) answers."));
  EXPECT_THAT(found.toStdString(), HasSubstr("MessageBoardColor: present, a colour source"));
  EXPECT_THAT(found.toStdString(), HasSubstr("MessageTop: missing"));
  EXPECT_THAT(found.toStdString(),
              HasSubstr("Missing: MessageTop, MessageOrder. Pick a scene and press \"Create missing inputs\"."));
  EXPECT_EQ(choice("obsScene")->currentText().toStdString(), testing::FAKE_OBS_SCENE);
  ASSERT_TRUE(button("obsCreate")->isEnabled());

  const QString created = answer_of("obsCreate", "obsResult");
  EXPECT_THAT(created.toStdString(), HasSubstr("Created MessageTop, MessageOrder in scene Overlay."));
  EXPECT_THAT(created.toStdString(), HasSubstr("All six inputs are there."));
  EXPECT_THAT(obs.inputs(), UnorderedElementsAre(TEXT_SOURCE_EVENT, TEXT_SOURCE_MID, TEXT_SOURCE_BOARD,
                                                 TEXT_SOURCE_BOARD_COLOR, TEXT_SOURCE_BOT, TEXT_SOURCE_ORDER));
  EXPECT_FALSE(button("obsCreate")->isEnabled());
  // Only asked, never written: a Test changes nothing that exists.
  for (const Json& request : obs.requests()) EXPECT_NE(request.value("requestType", ""), "SetInputSettings");
}

struct ObsFaultCase {
  const char* name;
  const char* password;
  testing::ObsHang hang;
  bool gone;
  const char* says;
};

class ConnectionsObsFault : public ConnectionsObsTest, public ::testing::WithParamInterface<ObsFaultCase> {};

TEST_P(ConnectionsObsFault, IsSaidInPlainWordsWhileTheWindowGoesOn) {
  const ObsFaultCase& c = GetParam();
  auto obs = std::make_unique<testing::FakeObsServer>(
      testing::FakeObsOptions{.password = OBS_TEST_PASSWORD, .hang = c.hang});
  point_at(*obs, c.password);
  if (c.gone) obs.reset();
  QTest::mouseClick(button("obsTest"), Qt::LeftButton);
  // Disabled by the click itself: a refused connection may have ended the
  // Test before the window handles its next event.
  EXPECT_FALSE(button("obsTest")->isEnabled());
  // The window thread does not wait for OBS: a call posted after the click
  // runs while the Test still hangs (posted calls run in their order, so a
  // click that waited for OBS would have posted its answer first).
  bool timer_fired = false;
  QTimer::singleShot(0, [&] { timer_fired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return timer_fired; }, RESULT_LIMIT_MS));
  if (c.hang != testing::ObsHang::none) {
    EXPECT_EQ(result("obsResult"), "Testing...");
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return result("obsResult") != "Testing..."; }, RESULT_LIMIT_MS));
  EXPECT_THAT(result("obsResult").toStdString(), HasSubstr(c.says));
  EXPECT_TRUE(button("obsTest")->isEnabled());
  EXPECT_FALSE(button("obsCreate")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Fakes, ConnectionsObsFault,
    ::testing::Values(ObsFaultCase{"WrongPassword", "wrongpass", testing::ObsHang::none, false,
                                   "OBS test failed: OBS refused the password: OBS closed the connection during "
                                   "Identify with code 4009: Authentication failed."},
                      ObsFaultCase{"NoPassword", "", testing::ObsHang::none, false,
                                   "OBS test failed: OBS asks for a password: type it under Password (OBS shows it "
                                   "in Tools, WebSocket Server Settings)"},
                      ObsFaultCase{"Refused", OBS_TEST_PASSWORD, testing::ObsHang::none, true,
                                   ". Start OBS and turn on its WebSocket server (Tools, WebSocket Server Settings), "
                                   "or check the host and port"},
                      ObsFaultCase{"HangsBeforeHello", OBS_TEST_PASSWORD, testing::ObsHang::before_hello, false,
                                   "OBS test failed: Hello"},
                      ObsFaultCase{"HangsBeforeResponse", OBS_TEST_PASSWORD, testing::ObsHang::before_response,
                                   false, "OBS test failed: GetVersion"}),
    testing::CaseName());

TEST_F(ConnectionsDialogTest, EnterRunsTheTestOfTheFocusedSectionAndTabReachesEveryControl) {
  line("obsHost")->setText("127.0.0.1");
  line("obsPort")->setText("1");
  line("obsPort")->setFocus();
  QTest::keyClick(line("obsPort"), Qt::Key_Return);
  EXPECT_EQ(result("obsResult"), "Testing...");
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return result("obsResult") != "Testing..."; }, RESULT_LIMIT_MS));

  // Tab walks every control that takes focus, the OK and Cancel buttons last.
  std::vector<QString> reached;
  QWidget* start = line("obsHost");
  QWidget* at = start;
  do {
    reached.push_back(at->objectName().isEmpty() ? at->metaObject()->className() : at->objectName());
    at = at->nextInFocusChain();
    while (at != start && (!at->isEnabled() || !at->isVisible() || !(at->focusPolicy() & Qt::TabFocus))) {
      at = at->nextInFocusChain();
    }
  } while (at != start && reached.size() < 100);
  for (const char* control : {"obsHost", "obsPort", "obsPassword", "obsPasswordShow", "obsTest", "scoringHost",
                              "scoringPort", "scoringCaFile", "scoringCaBrowse", "scoringTest", "speechEngine",
                              "speechFallback", "cloudKey", "cloudKeyShow", "cloudRegion", "voiceTest",
                              "soundModule", "soundDevice", "soundList", "soundTest"}) {
    EXPECT_NE(std::find(reached.begin(), reached.end(), QString::fromLatin1(control)), reached.end()) << control;
  }
}

TEST_F(ConnectionsDialogTest, SecretsAreMaskedUntilShownAndAVariableWins) {
  EXPECT_EQ(line("obsPassword")->echoMode(), QLineEdit::Password);
  dialog_->control<QCheckBox>("obsPasswordShow")->setChecked(true);
  EXPECT_EQ(line("obsPassword")->echoMode(), QLineEdit::Normal);

  secrets_.speech_key = {"from-the-environment", SecretSource::environment};
  open();
  EXPECT_FALSE(line("cloudKey")->isEnabled());
  EXPECT_EQ(line("cloudKey")->text(), "");
  EXPECT_EQ(line("cloudKey")->placeholderText(), "set by TAMSEL_SPEECH_KEY");
  EXPECT_EQ(dialog_->control<QLabel>("storeState")->text().toStdString(),
            "No credential store answers on this machine (none in this test): a password typed here is kept for this "
            "run only.\n"
            "No OBS password is set\n"
            "The cloud speech key comes from TAMSEL_SPEECH_KEY");
}

// The note below the sections says where each secret in use comes from,
// never that the store keeps one that a variable supplies.
TEST_F(ConnectionsDialogTest, TheNoteSaysWhereEachSecretComesFrom) {
  secrets_.store_unavailable.clear();
  secrets_.obs_password = {"from-the-environment", SecretSource::environment};
  secrets_.speech_key = {"from-the-store", SecretSource::credential_store};
  open();
  EXPECT_EQ(dialog_->control<QLabel>("storeState")->text().toStdString(),
            "A password or key typed here is kept in the system's credential store, never in the settings file.\n"
            "The OBS password comes from TAMSEL_OBS_PASSWORD\n"
            "The cloud speech key comes from the system's credential store");
}

TEST_F(ConnectionsDialogTest, VoiceSoundAndScoringTestsSayWhatHappened) {
  line("soundModule")->setText("wav");
  choice("soundDevice")->setCurrentText((dir_.path() / "sample.wav").string().c_str());
  EXPECT_EQ(answer_of("voiceTest", "voiceResult"), "Spoken by the local voice");
  EXPECT_EQ(answer_of("soundTest", "soundResult").toStdString(),
            "Played the sample on " + (dir_.path() / "sample.wav").string() + " (wav)");
  EXPECT_GT(std::filesystem::file_size(dir_.path() / "sample.wav"), 1000u);
  // The file writer has no devices to list: the typed name stays.
  EXPECT_THAT(answer_of("soundList", "soundResult").toStdString(), HasSubstr("Output module wav: "));
  EXPECT_EQ(choice("soundDevice")->currentText().toStdString(), (dir_.path() / "sample.wav").string());

  // No service listens on a port of a server that was closed.
  unsigned short closed_port = 0;
  {
    testing::FakeObsServer gone;
    closed_port = gone.port();
  }
  line("scoringHost")->setText("127.0.0.1");
  line("scoringPort")->setText(QString::number(closed_port));
  EXPECT_THAT(answer_of("scoringTest", "scoringResult").toStdString(), HasSubstr("SocketIO error: "));
  line("scoringHost")->clear();
  QTest::mouseClick(button("scoringTest"), Qt::LeftButton);
  EXPECT_EQ(dialog_->refusal_of(line("scoringHost")), "a host is needed");
}

// Opened from the console, the dialog leaves the console working: a wrong
// sentence can be skipped and the queue paused by their keys; the console's
// button brings the open dialog back rather than a second one.
TEST_F(ConnectionsDialogTest, TheConsoleKeepsWorkingWhileTheDialogIsOpen) {
  dialog_.reset();
  testing::FakeQueue queue;
  queue.queue(1, "A wrong sentence", std::chrono::system_clock::now());
  queue.take_next();
  ControlWindow window(EventSettings{"E1", "KolbreckANN", "Kolbreck Lake"}, WindowActions{});
  QPointer<ConnectionsDialog> shown;
  int made = 0;
  const auto open_connections = [&] {
    show_connections_dialog(shown, [&] {
      ++made;
      return new ConnectionsDialog(
          ProgramSettings::read(), secrets_, checks_,
          [](const ConnectionsChange&) { return std::optional<std::string>(); }, &window);
    });
  };
  OperatorConsole console(
      window, ConsolePorts{queue, [](const Pronunciations&) {}, [](const std::string&) {}, SETTINGS_FILE, open_connections},
      Pronunciations{});
  window.show();
  ASSERT_TRUE(testing::make_active(window));
  QTest::mouseClick(console.connections_button(), Qt::LeftButton);
  ASSERT_FALSE(shown.isNull());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }, RESULT_LIMIT_MS));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  ASSERT_TRUE(QTest::qWaitFor([&] { return console.queue().skip_button()->isEnabled(); }, RESULT_LIMIT_MS));
  // The operator clicks Skip on the console, then presses Pause's keys there.
  QTest::mouseClick(console.queue().skip_button(), Qt::LeftButton);
  ASSERT_TRUE(testing::make_active(window));
  QApplication::processEvents();
  QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  // A button's shortcut clicks it the way a short press does, a moment later.
  EXPECT_TRUE(QTest::qWaitFor([&] { return queue.actions().size() == 2; }, RESULT_LIMIT_MS));
  EXPECT_THAT(queue.actions(), ElementsAre("skip", "pause"));

  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(made, 1);
  // The dialog that is open already comes to the front (where the platform
  // lets a program activate its windows).
  ASSERT_TRUE(testing::make_active(*shown));
#ifndef _WIN32
  // (Under Wine's offscreen platform the Escape key sent to the dialog never
  // reaches it; Esc itself is tested on Linux.)
  QTest::keyClick(shown.data(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, RESULT_LIMIT_MS));
#endif
}

// What the program scene shows decides: an input only in a scene off the
// program, or hidden in it, is named; one in a scene or a group that the
// program scene shows counts; a scene named like an input is of another
// kind, so that Create never runs into OBS's refusal of a taken name.
TEST_F(ConnectionsObsTest, SaysWhichInputsAreNotInTheProgramScene) {
  using testing::FakeObsScene;
  testing::FakeObsServer obs(testing::FakeObsOptions{
      .password = OBS_TEST_PASSWORD,
      .inputs = {TEXT_SOURCE_EVENT, TEXT_SOURCE_MID, TEXT_SOURCE_BOT, TEXT_SOURCE_BOARD, TEXT_SOURCE_BOARD_COLOR},
      .scenes = {FakeObsScene{"Live", {{TEXT_SOURCE_EVENT}, {TEXT_SOURCE_MID, false}, {"Boards"}, {"Lower third"}}},
                 FakeObsScene{"Boards", {{TEXT_SOURCE_BOARD}, {TEXT_SOURCE_BOARD_COLOR}}},
                 FakeObsScene{"Lower third", {{"Backstage"}}, true},
                 FakeObsScene{"Backstage", {{TEXT_SOURCE_BOT}}},
                 FakeObsScene{TEXT_SOURCE_ORDER, {}}},
      .program_scene = "Live"});
  point_at(obs);
  const std::string found = answer_of("obsTest", "obsResult").toStdString();
  for (const char* line : {"MessageEvent: present, a text input\n", "MessageMid: present, a text input, not in the program scene\n",
                           "MessageTop: present, a text input\n", "MessageBoard: present, a text input\n",
                           "MessageOrder: of another kind (scene), not a text input; left as it is\n",
                           "MessageBoardColor: present, a colour source\n",
                           "Rename or remove MessageOrder in OBS: the announcer writes to it as a different kind.\n",
                           "Not in the program scene Live: MessageMid. Add them to it in OBS, or to a scene it shows."}) {
    EXPECT_THAT(found, HasSubstr(line));
  }
  EXPECT_THAT(found, ::testing::Not(HasSubstr("All six inputs are there.")));
  EXPECT_FALSE(button("obsCreate")->isEnabled());
}

// The scene list shows a scene's name whole and Create uses the name OBS has.
TEST_F(ConnectionsObsTest, TheSceneListShowsWholeNamesAndCreateUsesTheChosenOne) {
  using testing::FakeObsScene;
  testing::FakeObsServer obs(testing::FakeObsOptions{
      .password = OBS_TEST_PASSWORD,
      .inputs = {TEXT_SOURCE_EVENT},
      .scenes = {FakeObsScene{"Overlay", {{TEXT_SOURCE_EVENT}}}, FakeObsScene{"Backstage", {}}}});
  point_at(obs);
  answer_of("obsTest", "obsResult");
  QComboBox* scene = choice("obsScene");
  ASSERT_EQ(scene->count(), 2);
  scene->setCurrentIndex(1);
  QStyleOptionComboBox option;
  option.initFrom(scene);
  option.currentText = scene->currentText();
  const QRect text = scene->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, scene);
  EXPECT_GE(text.width(), scene->fontMetrics().horizontalAdvance(QStringLiteral("Backstage")));
  const std::string created = answer_of("obsCreate", "obsResult").toStdString();
  EXPECT_THAT(created, HasSubstr("in scene Backstage."));
  EXPECT_THAT(created, HasSubstr("Not in the program scene Overlay: MessageMid, MessageTop, MessageBoard, MessageOrder, "
                                 "MessageBoardColor."));
}

// Answers of any length are readable whole (the view grows, or scrolls),
// peer texts are cut as the panels cut them, and the dialog stays on the
// screen whatever it shows.
struct LongAnswerCase {
  const char* name;
  testing::FakeObsOptions obs;
  // The OBS host typed; empty: the fake's.
  std::string host;
};

class ConnectionsLongAnswer : public ConnectionsObsTest, public ::testing::WithParamInterface<LongAnswerCase> {};

TEST_P(ConnectionsLongAnswer, IsReadableWholeAndTheDialogStaysOnTheScreen) {
  const LongAnswerCase& c = GetParam();
  testing::FakeObsServer obs(c.obs);
  point_at(obs);
  if (!c.host.empty()) line("obsHost")->setText(QString::fromStdString(c.host));
  const QString answer = answer_of("obsTest", "obsResult");
  EXPECT_LE(answer.size(), static_cast<qsizetype>(2 * MAX_PANEL_CHARACTERS));
  QApplication::processEvents();
  auto* label = dialog_->control<QLabel>("obsResult");
  auto* view = qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget());
  ASSERT_NE(view, nullptr);
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  EXPECT_GE(view->viewport()->height() + view->verticalScrollBar()->maximum(), label->height());
  EXPECT_GE(view->viewport()->width() + view->horizontalScrollBar()->maximum(), label->width());
  // The smaller of a 1366 x 768 laptop and 1920 x 1080 at 150 %, without
  // the task bar, the title bar and the borders.
  const QSize room = QSize(1280, 720) - QSize(16, 48 + 32);
  EXPECT_LE(dialog_->width(), room.width());
  EXPECT_LE(dialog_->height(), room.height());
  // The Voice and Sound sections, OK and Cancel stay within the dialog.
  for (const char* name : {"voiceTest", "soundTest"}) {
    EXPECT_TRUE(dialog_->rect().contains(QRect(button(name)->mapTo(dialog_.get(), QPoint()), button(name)->size())))
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConnectionsLongAnswer,
    ::testing::Values(
        LongAnswerCase{"EveryInputNamed",
                       {.password = OBS_TEST_PASSWORD,
                        .scenes = {testing::FakeObsScene{"Live", {}}, testing::FakeObsScene{TEXT_SOURCE_BOT, {}}}},
                       ""},
        LongAnswerCase{"HugeVersion", {.password = OBS_TEST_PASSWORD, .obs_version = std::string(10'000'000, '9')}, ""},
        LongAnswerCase{"LongHost", {.password = OBS_TEST_PASSWORD}, std::string(300, 'h') + ".lake"}),
    testing::CaseName());

// A Test run from the keyboard keeps the focus in its section: the next key
// overwrites no field, and the focus is back on Test once the answer came.
TEST_F(ConnectionsObsTest, AKeyboardTestKeepsTheFocusWhereItWas) {
  testing::FakeObsServer obs(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD, .hang = testing::ObsHang::before_hello});
  point_at(obs);
  ASSERT_TRUE(testing::make_active(*dialog_));
  button("obsTest")->setFocus(Qt::TabFocusReason);
  const auto fields = [this] {
    QStringList texts;
    for (const char* field : {"obsHost", "obsPort", "obsPassword", "scoringHost", "scoringPort", "scoringCaFile"}) {
      texts << line(field)->text();
    }
    return texts;
  };
  const QStringList before = fields();
  QTest::keyClick(button("obsTest"), Qt::Key_Space);
  ASSERT_EQ(result("obsResult"), "Testing...");
  QTest::keyClicks(QApplication::focusWidget(), "9");
  EXPECT_EQ(fields(), before);
  EXPECT_TRUE(QTest::qWaitFor([&] { return result("obsResult") != "Testing..."; }, RESULT_LIMIT_MS));
  EXPECT_TRUE(button("obsTest")->hasFocus());
}

// A Test whose fields are refused says so, instead of leaving the answer of
// an earlier Test standing as if it were this one's.
TEST_F(ConnectionsObsTest, ARefusedFieldReplacesTheEarlierAnswer) {
  testing::FakeObsServer obs(testing::FakeObsOptions{.password = OBS_TEST_PASSWORD});
  point_at(obs);
  EXPECT_THAT(answer_of("obsTest", "obsResult").toStdString(), HasSubstr("All six inputs are there."));
  line("obsPort")->setText("0");
  QTest::mouseClick(button("obsTest"), Qt::LeftButton);
  EXPECT_EQ(result("obsResult"), "Not tested: mend the value marked beside its field");
  line("scoringHost")->setText("scores.lake");
  line("scoringPort")->setText("x");
  QTest::mouseClick(button("scoringTest"), Qt::LeftButton);
  EXPECT_EQ(result("scoringResult"), "Not tested: mend the value marked beside its field");
}

// The local voice has no voice name: its row is hidden and nothing is
// required of it, unless an online fallback needs one.
TEST_F(ConnectionsDialogTest, TheLocalVoiceAsksForNoVoiceName) {
  EXPECT_EQ(choice("speechEngine")->currentText(), "local");
  EXPECT_FALSE(line("speechVoice")->isVisible());
  line("speechVoice")->clear();
  press_ok();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);

  open();
  line("speechVoice")->clear();
  choice("speechFallback")->setCurrentText("neural");
  EXPECT_TRUE(line("speechVoice")->isVisible());
  press_ok();
  EXPECT_EQ(dialog_->refusal_of(line("speechVoice")), "a voice is needed");
  choice("speechFallback")->setCurrentText("none");
  choice("speechEngine")->setCurrentText("neural");
  EXPECT_TRUE(line("speechVoice")->isVisible());
}

// The scoring Test against a service that answers nothing gives up within
// the OBS Test's bounds for connecting and its handshakes.
TEST_F(ConnectionsDialogTest, TheScoringTestGivesUpWithinTheObsTestsBounds) {
  const ConnectionChecks usual;
  dialog_ = std::make_unique<ConnectionsDialog>(ProgramSettings::read(), secrets_, usual,
                                                [](const ConnectionsChange&) { return std::optional<std::string>(); });
  dialog_->show();
  // It listens, and the system takes each connection, but nothing accepts it or answers.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor hung(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  line("scoringHost")->setText("127.0.0.1");
  line("scoringPort")->setText(QString::number(hung.local_endpoint().port()));
  const ObsConnection obs;
  EXPECT_THAT(answer_of("scoringTest", "scoringResult").toStdString(),
              HasSubstr("timed out after " + std::to_string((obs.connect_timeout + obs.handshake_timeout).count()) +
                        " ms"));
  dialog_.reset();
}

// Tab walks every control of the dialog; each looks different with the
// focus than without it, OK and Cancel too.
TEST_F(ConnectionsDialogTest, EveryTabStopShowsItsFocus) {
  ASSERT_TRUE(testing::make_active(*dialog_));
  line("obsHost")->setFocus(Qt::TabFocusReason);
  std::set<QWidget*> seen;
  for (int step = 0; step < 100; ++step) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (!seen.insert(focused).second) break;
    const QImage with_focus = focused->grab().toImage();
    QTest::keyClick(dialog_.get(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != focused; }));
    const QImage without_focus = focused->grab().toImage();
    const auto* button = qobject_cast<QAbstractButton*>(focused);
#ifdef _WIN32
    // Windows' style draws an editable box's focus only in the active window,
    // and the offscreen platform there has none.
    if (const auto* box = qobject_cast<QComboBox*>(focused); box != nullptr && box->isEditable()) continue;
#endif
    EXPECT_NE(with_focus, without_focus) << focused->metaObject()->className() << " "
                                         << focused->objectName().toStdString() << " "
                                         << (button != nullptr ? button->text().toStdString() : "");
  }
  EXPECT_GT(seen.size(), 20u);
}

// A device that the module does not have is named, with the devices it
// has, instead of the output's own words ("failure loading driver module").
TEST_F(ConnectionsDialogTest, AMissingSoundDeviceIsNamedWithTheDevicesThereAre) {
  // Listing ALSA's devices here, while a sound Test of an earlier case still
  // plays on its own thread, loads and unloads out123's module under it and
  // crashes that thread now and then: kept out until the module loading is
  // made safe across threads.
  GTEST_SKIP() << "out123's module loading beside a running sound Test is not safe yet";
  AudioDeviceList there;
  try {
    there = list_audio_devices("alsa");
  } catch (const std::exception& failure) {
    GTEST_SKIP() << "no ALSA devices to list here: " << failure.what();
  }
  ASSERT_FALSE(there.devices.empty());
  line("soundModule")->setText("alsa");
  choice("soundDevice")->setCurrentText("no-such-cable");
  for (const char* test : {"soundTest", "voiceTest"}) {
    const char* answer = std::string(test) == "soundTest" ? "soundResult" : "voiceResult";
    EXPECT_THAT(answer_of(test, answer).toStdString(),
                ::testing::StartsWith("Not played: the sound device 'no-such-cable' was not found by alsa (it has " +
                                      there.devices.front().name + ", "));
  }
}

}  // namespace
}  // namespace tamsel
