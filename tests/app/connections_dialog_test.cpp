// The Connections dialog on Qt's offscreen platform: OK writes only the
// objects that changed, keeping every other key in its place, and their
// owners take them as at Re-init; Cancel writes nothing; values that cannot
// work are refused beside their field; the OBS Test against a fake OBS that
// lacks inputs, refuses the password, is gone or hangs; the keyboard.
#include "app/connections_dialog.h"

#include <QCheckBox>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/connections_apply.h"
#include "connections_dialog_driver.h"
#include "core/obs_input_names.h"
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
  EXPECT_THAT(log_, ElementsAre("The OBS password changed and is used from the next overlay update"));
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
                                   "OBS test failed: OBS asks for a password"},
                      ObsFaultCase{"Refused", OBS_TEST_PASSWORD, testing::ObsHang::none, true, "OBS test failed: "},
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
                              "speechVoice", "speechFallback", "cloudKey", "cloudKeyShow", "cloudRegion", "voiceTest",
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
            "run only.");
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

}  // namespace
}  // namespace tamsel
