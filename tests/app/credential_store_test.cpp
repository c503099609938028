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

constexpr const char* PASSWORD = "shorelinx";
constexpr auto LIMIT = 60s;

const auto* const session_bus =
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus(/*with_secret_service=*/true));

// The answer that `call` hands its Done, once it came.
StoreAnswer answer_of(const std::function<void(CredentialStore::Done)>& call) {
  std::optional<StoreAnswer> answer;
  call([&answer](const StoreAnswer& given) { answer = given; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
  return answer.value_or(StoreAnswer{});
}

// Every file of the test's folder that holds `text`.
std::vector<std::string> files_holding(const std::string& text) {
  std::vector<std::string> holding;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::current_path())) {
    if (entry.is_regular_file() && read_file(entry.path()).find(text) != std::string::npos) {
      holding.push_back(entry.path().filename().string());
    }
  }
  return holding;
}

class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv(OBS_PASSWORD_VARIABLE); }
  void TearDown() override { ::unsetenv(OBS_PASSWORD_VARIABLE); }

  QApplication& app_ = test_application();
  TempWorkDir dir_;
  const CredentialStore store_{QStringLiteral("TamselTest")};
};

TEST_F(CredentialStoreTest, KeepsWhatIsWrittenAndSaysWhatIsNotThere) {
  EXPECT_EQ(store_.read_waiting("never-written").kind, StoreAnswer::Kind::not_found);
  const StoreAnswer written = answer_of([&](auto done) { store_.write("obs-password", "first", done); });
  EXPECT_EQ(written.kind, StoreAnswer::Kind::found) << written.error;
  answer_of([&](auto done) { store_.write("obs-password", "second", done); });
  const StoreAnswer read = store_.read_waiting("obs-password");
  EXPECT_EQ(read.kind, StoreAnswer::Kind::found);
  EXPECT_EQ(read.value, "second");
}

TEST_F(CredentialStoreTest, TheEnvironmentVariableWinsWithOneLineNamingIt) {
  answer_of([&](auto done) { store_.write(OBS_PASSWORD_SECRET.store_key, "from-the-store", done); });
  ::testing::internal::CaptureStdout();
  ProgramSecrets from_store = read_program_secrets(store_);
  ::setenv(OBS_PASSWORD_VARIABLE, "from-the-variable", 1);
  ProgramSecrets from_variable = read_program_secrets(store_);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(from_store.obs_password.value, "from-the-store");
  EXPECT_EQ(from_store.obs_password.source, SecretSource::credential_store);
  EXPECT_EQ(from_variable.obs_password.value, "from-the-variable");
  EXPECT_EQ(from_variable.obs_password.source, SecretSource::environment);
  EXPECT_EQ(console,
            "The OBS password comes from the system's credential store\n"
            "The OBS password comes from TAMSEL_OBS_PASSWORD\n");
  EXPECT_EQ(from_variable.store_unavailable, "");
}

TEST_F(CredentialStoreTest, APasswordTypedInTheDialogIsUsedByTheNextStartAndWrittenNowhere) {
  FakeObsServer obs(FakeObsOptions{.password = PASSWORD});
  write_file(SETTINGS_FILE, announcer_settings("127.0.0.1", obs.port()).dump(2));
  const CredentialStore program_store;
  ProgramSecrets secrets = read_program_secrets(program_store);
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return secrets.obs_password.source == SecretSource::credential_store; }, 20000));

  // The next start, without the variable, identifies with the stored password.
  {
    AnnouncerProcess announcer(std::nullopt);
    ASSERT_TRUE(announcer.spawned());
    ASSERT_TRUE(eventually([&] { return obs.requests().size() >= 5; })) << read_file(ANNOUNCER_CONSOLE);
    EXPECT_THAT(read_file(ANNOUNCER_CONSOLE), HasSubstr("The OBS password comes from the system's credential store\n"));
    announcer.send_signal(SIGTERM);
    EXPECT_EQ(announcer.exit_status_within(20s), 0);
  }
  EXPECT_EQ(obs.requests().front().value("requestData", Json()).value("inputName", ""), TEXT_SOURCE_EVENT);
  EXPECT_TRUE(files_holding(PASSWORD).empty()) << ::testing::PrintToString(files_holding(PASSWORD));
  EXPECT_THAT(read_file(SETTINGS_FILE), Not(HasSubstr("password")));
}

}  // namespace
}  // namespace tamsel::testing
