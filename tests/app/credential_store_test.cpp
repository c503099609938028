// The OBS password through a real Secret Service that the test starts
// (gnome-keyring-daemon on a D-Bus session bus of its own): typed in the
// Connections dialog, kept in the store, and used by the next start of the
// announcer; never in the settings file, the log or the console. The
// environment variable wins over the store.
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "announcer_process.h"
#include "app/connections_apply.h"
#include "app/connections_dialog.h"
#include "app/credential_store.h"
#include "connections_dialog_driver.h"
#include "core/obs_input_names.h"
#include "peers/fake_obs_server.h"
#include "private_secret_service.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Serves both as the fake OBS server's password and as the text that files_holding searches for.
constexpr const char* PASSWORD = "shorelinx";
constexpr auto LIMIT = 60s;

// Kept as a PrivateSessionBus pointer so that a test can call hold_secret_service on it.
auto* const session_bus = static_cast<PrivateSessionBus*>(
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus(/*with_secret_service=*/true)));

// The answer that `call` hands its Done, once it came.
StoreAnswer answer_of(const std::function<void(CredentialStore::Done)>& call) {
  std::optional<StoreAnswer> answer;
  // The Done records the answer; events are then pumped until it arrives.
  call([&answer](const StoreAnswer& given) { answer = given; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
  // After a timeout the expectation has already failed, and a default answer lets the caller go on
  // instead of throwing.
  return answer.value_or(StoreAnswer{});
}

// Every file of the test's folder that holds `text`.
std::vector<std::string> files_holding(const std::string& text) {
  std::vector<std::string> holding;
  // Walks the whole working folder, subfolders included, and reports only file names.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::current_path())) {
    if (entry.is_regular_file() && read_file(entry.path()).find(text) != std::string::npos) {
      holding.push_back(entry.path().filename().string());
    }
  }
  return holding;
}

class CredentialStoreTest : public ::testing::Test {
 protected:
  // The variable is removed before and after each test, so one that leaked in cannot decide where
  // the password comes from.
  void SetUp() override { ::unsetenv(OBS_PASSWORD_VARIABLE); }
  void TearDown() override { ::unsetenv(OBS_PASSWORD_VARIABLE); }

  QApplication& app_ = test_application();
  TempWorkDir dir_;
  const CredentialStore store_{QStringLiteral("TamselTest")};
};

TEST_F(CredentialStoreTest, KeepsWhatIsWrittenAndSaysWhatIsNotThere) {
  // A key that was never written is reported as not_found, not as an error.
  EXPECT_EQ(answer_of([&](auto done) { store_.read("never-written", done); }).kind, StoreAnswer::Kind::not_found);
  const StoreAnswer written = answer_of([&](auto done) { store_.write("obs-password", "first", done); });
  // A successful write answers found; otherwise the store's error is printed.
  EXPECT_EQ(written.kind, StoreAnswer::Kind::found) << written.error;
  answer_of([&](auto done) { store_.write("obs-password", "second", done); });
  // The second write replaced the first, so the read returns "second".
  const StoreAnswer read = answer_of([&](auto done) { store_.read("obs-password", done); });
  EXPECT_EQ(read.kind, StoreAnswer::Kind::found);
  EXPECT_EQ(read.value, "second");
}

TEST_F(CredentialStoreTest, TheEnvironmentVariableWinsWithOneLineNamingIt) {
  answer_of([&](auto done) { store_.write(OBS_PASSWORD_SECRET.store_key, "from-the-store", done); });
  std::vector<std::string> log;
  ProgramSecrets from_store;
  ProgramSecrets from_variable;
  int known = 0;
  const auto read = [&](ProgramSecrets& secrets) {
    read_program_secrets(store_, secrets, [&log](const std::string& line) { log.push_back(line); },
                         [&known] { ++known; });
  };
  read(from_store);
  // The first read has to finish before the variable is set, or both reads could see it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return known == 1; }, 20000));
  ::setenv(OBS_PASSWORD_VARIABLE, "from-the-variable", 1);
  read(from_variable);
  ASSERT_TRUE(QTest::qWaitFor([&] { return known == 2; }, 20000));
  EXPECT_EQ(from_store.obs_password.value, "from-the-store");
  EXPECT_EQ(from_store.obs_password.source, SecretSource::credential_store);
  EXPECT_EQ(from_variable.obs_password.value, "from-the-variable");
  EXPECT_EQ(from_variable.obs_password.source, SecretSource::environment);
  EXPECT_THAT(log, ::testing::ElementsAre("The OBS password comes from the system's credential store",
                                          "The OBS password comes from TAMSEL_OBS_PASSWORD"));
  // When the variable answers, no store failure is recorded.
  EXPECT_EQ(from_variable.store_unavailable, "");
}

TEST_F(CredentialStoreTest, APasswordTypedInTheDialogIsUsedByTheNextStartAndWrittenNowhere) {
  FakeObsServer obs(FakeObsOptions{.password = PASSWORD});
  // The settings point the announcer at the fake server, which refuses anyone without PASSWORD.
  write_file(SETTINGS_FILE, announcer_settings("127.0.0.1", obs.port()).dump(2));
  const CredentialStore program_store;
  ProgramSecrets secrets;
  bool known = false;
  read_program_secrets(program_store, secrets, [](const std::string&) {}, [&known] { known = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return known; }, 20000));
  SettingsReapply reapply(ProgramSettings::read(), [](const std::string&) {});
  const ConnectionChecks checks;
  {
    ConnectionsDialog dialog(ProgramSettings::read(), secrets, checks, [&](const ConnectionsChange& change) {
      return apply_connections(change, ConnectionsApplyPorts{SETTINGS_FILE, reapply, secrets, program_store,
                                                             [](const std::string&) {}, {}});
    });
    dialog.show();
    dialog.control<QLineEdit>("obsPassword")->setText(PASSWORD);
    press(dialog, QDialogButtonBox::Ok);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  // The write into the store finishes asynchronously; the source turns to credential_store once it
  // has.
  ASSERT_TRUE(QTest::qWaitFor([&] { return secrets.obs_password.source == SecretSource::credential_store; }, 20000));

  // The next start, without the variable, identifies with the stored password.
  {
    AnnouncerProcess announcer(std::nullopt);
    ASSERT_TRUE(announcer.spawned());
    ASSERT_TRUE(eventually([&] { return obs.requests().size() >= 5; })) << read_file(ANNOUNCER_CONSOLE);
    EXPECT_THAT(read_file(ANNOUNCER_CONSOLE), HasSubstr("The OBS password comes from the system's credential store\n"));
    // SIGTERM must end the announcer with status 0 within 20 seconds.
    announcer.send_signal(SIGTERM);
    EXPECT_EQ(announcer.exit_status_within(20s), 0);
  }
  // The first request goes to the event text input.
  EXPECT_EQ(obs.requests().front().value("requestData", Json()).value("inputName", ""), TEXT_SOURCE_EVENT);
  // No file in the folder, the announcer's console included, holds the password.
  EXPECT_TRUE(files_holding(PASSWORD).empty()) << ::testing::PrintToString(files_holding(PASSWORD));
  // The settings file holds no password key at all.
  EXPECT_THAT(read_file(SETTINGS_FILE), Not(HasSubstr("password")));
}

// A store that hangs at start-up holds neither the window nor the relay:
// the relay takes a connection while the store has not answered, nothing
// goes to OBS without the password meanwhile, and once the store answers
// its password reaches OBS.
TEST_F(CredentialStoreTest, AStoreThatHangsAtStartUpHoldsNeitherTheWindowNorTheRelay) {
  FakeObsServer obs(FakeObsOptions{.password = PASSWORD});
  write_file(SETTINGS_FILE, announcer_settings("127.0.0.1", obs.port()).dump(2));
  const CredentialStore program_store;
  ASSERT_EQ(answer_of([&](auto done) { program_store.write(OBS_PASSWORD_SECRET.store_key, PASSWORD, done); }).kind,
            StoreAnswer::Kind::found);
  {
    // While held is alive, the Secret Service does not answer; reset releases it.
    auto held = session_bus->hold_secret_service();
    AnnouncerProcess announcer(std::nullopt);
    ASSERT_TRUE(announcer.spawned());
    // The relay accepts a client even though the store has not answered.
    const auto client = connect_as_soon_as_listening(announcer);
    ASSERT_NE(client, nullptr) << read_file(ANNOUNCER_CONSOLE);
    // Nothing reached OBS, because there is no password yet.
    EXPECT_TRUE(obs.received().empty());
    // No source line is printed until the store answers.
    EXPECT_THAT(read_file(ANNOUNCER_CONSOLE), Not(HasSubstr("comes from")));
    held.reset();
    // Once the store is released, its password lets the announcer identify, and requests follow.
    ASSERT_TRUE(eventually([&] { return obs.requests().size() >= 5; })) << read_file(ANNOUNCER_CONSOLE);
    EXPECT_THAT(read_file(ANNOUNCER_CONSOLE), HasSubstr("The OBS password comes from the system's credential store"));
    announcer.send_signal(SIGTERM);
    EXPECT_EQ(announcer.exit_status_within(20s), 0);
  }
}

}  // namespace
}  // namespace tamsel::testing
