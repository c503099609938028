// A machine where no credential store answers (a D-Bus session without a
// Secret Service): start-up says so once, the dialog says so, and a password
// typed there is used for this run only, written nowhere.
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/connections_apply.h"
#include "app/connections_dialog.h"
#include "app/credential_store.h"
#include "connections_dialog_driver.h"
#include "private_secret_service.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Registered at static initialisation, so the private bus without a Secret Service is up before
// any test runs.
const auto* const session_bus =
    ::testing::AddGlobalTestEnvironment(new PrivateSessionBus(/*with_secret_service=*/false));

TEST(NoCredentialStore, IsSaidOnceAndATypedPasswordIsKeptForThisRunOnly) {
  QApplication& app = test_application();
  (void)app;
  // The temporary folder holds the settings file that the test writes and reads back.
  TempWorkDir dir;
  ::unsetenv(OBS_PASSWORD_VARIABLE);
  ::unsetenv(SPEECH_KEY_VARIABLE);
  // The settings name an OBS host but hold no password.
  write_file(SETTINGS_FILE, R"({"obs": {"host": "localhost"}})");
  const CredentialStore store(QStringLiteral("TamselTest"), std::chrono::seconds(20));

  ProgramSecrets secrets;
  std::vector<std::string> log;
  bool known = false;
  // The read is asynchronous: each log line is collected, and the last callback marks that the
  // secrets are known.
  read_program_secrets(store, secrets, [&log](const std::string& line) { log.push_back(line); },
                       [&known] { known = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return known; }, 30000));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], StartsWith("No credential store answers ("));
  EXPECT_THAT(log[0], HasSubstr("): a password typed in Connections is kept for this run only"));
  // A non-empty store_unavailable records why the store could not be used.
  EXPECT_NE(secrets.store_unavailable, "");
  // Cleared so that the dialog's lines are compared on their own below.
  log.clear();

  std::vector<ObsConnection> taken;
  SettingsReapply reapply(ProgramSettings::read(), [&log](const std::string& line) { log.push_back(line); });
  // The owner named "obs" records each connection it is handed, so a single entry proves the new
  // password was reapplied once.
  reapply.add_owner("obs", "from the next overlay update",
                    [&](const ProgramSettings& s) { taken.push_back(obs_connection_with(s, secrets)); });
  const ConnectionChecks checks;
  // Pressing OK sends the change through apply_connections with the same file, reapply, secrets
  // and store that start-up used.
  ConnectionsDialog dialog(ProgramSettings::read(), secrets, checks, [&](const ConnectionsChange& change) {
    return apply_connections(change, ConnectionsApplyPorts{SETTINGS_FILE, reapply, secrets, store,
                                                           [&log](const std::string& line) { log.push_back(line); },
                                                           {}});
  });
  dialog.show();
  EXPECT_THAT(dialog.control<QLabel>("storeState")->text().toStdString(),
              HasSubstr("a password typed here is kept for this run only."));
  dialog.control<QLineEdit>("obsPassword")->setText("lakesidex");
  press(dialog, QDialogButtonBox::Ok);

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(secrets.obs_password.value, "lakesidex");
  EXPECT_EQ(secrets.obs_password.source, SecretSource::this_run);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].password, "lakesidex");
  EXPECT_THAT(log, ElementsAre("The OBS password comes from the Connections dialog, for this run only",
                               "The OBS password changed and is used from the next overlay update"));
  // The file is byte for byte what was written, so the typed password was kept in memory only.
  EXPECT_EQ(read_file(SETTINGS_FILE), R"({"obs": {"host": "localhost"}})");
}

}  // namespace
}  // namespace tamsel::testing
