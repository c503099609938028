// The Windows Credential Manager as the program's credential store: what is
// written is read back byte for byte (UTF-8 included) and stored as UTF-16,
// the form Windows' own dialogs store and read; an entry such a dialog wrote,
// and one that an earlier version stored as UTF-8, are read alike; a second
// write replaces the first, a missing entry is "not found" and not a
// failure, and a value the store cannot hold is refused with the reason.
#include <gtest/gtest.h>

#include <string>

#include "core/platform_credentials.h"
#include "core/platform_encoding.h"
#include "core/platform_process.h"
#include "support/case_name.h"

#ifdef _WIN32
#include <windows.h>
#include <wincred.h>

namespace tamsel {
namespace {

// A service of this test run alone; its entries are deleted at the end.
class CredentialManager : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* key : {"obsPassword", "speechKey", "oversized"}) {
      CredDeleteW(target(key).c_str(), CRED_TYPE_GENERIC, 0);
    }
  }
  std::wstring target(const char* key) const { return wide_from_utf8(service_ + "/" + key); }
  // Stores `blob` as it stands, as another program would.
  void write_blob(const char* key, std::string blob) const {
    std::wstring name = target(key);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(CredWriteW(&credential, 0));
  }
  std::string stored_blob(const char* key) const {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target(key).c_str(), CRED_TYPE_GENERIC, 0, &credential)) return "(none)";
    std::string blob(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    CredFree(credential);
    return blob;
  }
  const std::string service_ = "TamselTest-" + std::to_string(current_process_id());
};

struct SecretCase {
  const char* name;
  std::string value;
};

class StoredSecrets : public CredentialManager, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(StoredSecrets, AreReadBackAsWritten) {
  const StoreAnswer written = write_platform_credential(service_, "obsPassword", GetParam().value);
  ASSERT_EQ(written.kind, StoreAnswer::Kind::found) << written.error;
  const StoreAnswer read = read_platform_credential(service_, "obsPassword");
  ASSERT_EQ(read.kind, StoreAnswer::Kind::found) << read.error;
  EXPECT_EQ(read.value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, StoredSecrets,
                         ::testing::Values(SecretCase{"Ascii", "lakesidex"},
                                           SecretCase{"Accents", "Zo\xc3\xab-p\xc3\xa4ss"},
                                           SecretCase{"Emoji", "ski \xf0\x9f\x8e\xbf"},
                                           SecretCase{"Empty", ""},
                                           SecretCase{"Largest", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE / 2, 'k')}),
                         testing::CaseName());

// "Zoë ski": UTF-8, and UTF-16 as Windows' dialogs store it.
const std::string SECRET_UTF8 = "Zo\xc3\xab ski";
const std::string SECRET_UTF16{"Z\0o\0\xeb\0 \0s\0k\0i\0", 14};

TEST_F(CredentialManager, StoresTheFormThatWindowsOwnDialogsStore) {
  ASSERT_EQ(write_platform_credential(service_, "obsPassword", SECRET_UTF8).kind, StoreAnswer::Kind::found);
  EXPECT_EQ(stored_blob("obsPassword"), SECRET_UTF16);
}

TEST_F(CredentialManager, ReadsWhatWindowsDialogsAndEarlierVersionsStored) {
  for (const std::string& blob : {SECRET_UTF16, SECRET_UTF8, std::string("lakeside"), std::string("ab")}) {
    write_blob("obsPassword", blob);
    const StoreAnswer read = read_platform_credential(service_, "obsPassword");
    ASSERT_EQ(read.kind, StoreAnswer::Kind::found) << read.error;
    EXPECT_EQ(read.value, blob == SECRET_UTF16 ? SECRET_UTF8 : blob);
  }
  // Greek in UTF-16 holds no zero byte, and is no UTF-8.
  write_blob("speechKey", std::string("\xbb\x03\xaf\x03\xbc\x03", 6));
  EXPECT_EQ(read_platform_credential(service_, "speechKey").value, "\xce\xbb\xce\xaf\xce\xbc");
}

TEST_F(CredentialManager, ASecondWriteReplacesTheFirstAndKeysAreApart) {
  ASSERT_EQ(write_platform_credential(service_, "obsPassword", "first").kind, StoreAnswer::Kind::found);
  ASSERT_EQ(write_platform_credential(service_, "obsPassword", "second").kind, StoreAnswer::Kind::found);
  ASSERT_EQ(write_platform_credential(service_, "speechKey", "key").kind, StoreAnswer::Kind::found);
  EXPECT_EQ(read_platform_credential(service_, "obsPassword").value, "second");
  EXPECT_EQ(read_platform_credential(service_, "speechKey").value, "key");
}

TEST_F(CredentialManager, AMissingEntryIsNotFound) {
  const StoreAnswer read = read_platform_credential(service_, "speechKey");
  EXPECT_EQ(read.kind, StoreAnswer::Kind::not_found);
  EXPECT_EQ(read.error, "");
}

TEST_F(CredentialManager, AValueTooLargeForTheStoreIsRefusedWithTheReason) {
  const StoreAnswer written =
      write_platform_credential(service_, "oversized", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE / 2 + 1, 'k'));
  EXPECT_EQ(written.kind, StoreAnswer::Kind::unavailable);
  EXPECT_EQ(written.error, "the Credential Manager keeps at most " + std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE / 2) +
                               " UTF-16 characters in one entry");
  EXPECT_EQ(read_platform_credential(service_, "oversized").kind, StoreAnswer::Kind::not_found);
}

}  // namespace
}  // namespace tamsel
#endif

#ifndef _WIN32
#include <cstdlib>
#include <optional>

#include "support/environment_variable.h"
#include "support/temp_work_dir.h"

namespace tamsel {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Puts back the two variables as they were.
class SessionBusVariables : public ::testing::Test {
 protected:
  ~SessionBusVariables() override {
    restore("DBUS_SESSION_BUS_ADDRESS", address_);
    restore("XDG_RUNTIME_DIR", runtime_);
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      testing::set_environment_variable(name, *value);
    } else {
      testing::remove_environment_variable(name);
    }
  }
  const std::optional<std::string> address_ = variable("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> runtime_ = variable("XDG_RUNTIME_DIR");
  testing::TempWorkDir dir_;
};

// Without a bus, dbus-launch would start one (and a keyring) under X that stays after the program.
TEST_F(SessionBusVariables, WithoutABusTheLibrariesAreKeptFromStartingOne) {
  testing::remove_environment_variable("DBUS_SESSION_BUS_ADDRESS");
  testing::set_environment_variable("XDG_RUNTIME_DIR", std::filesystem::current_path().string());
  keep_session_bus_from_autolaunching();
  EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), NO_SESSION_BUS_ADDRESS);

  testing::remove_environment_variable("DBUS_SESSION_BUS_ADDRESS");
  testing::remove_environment_variable("XDG_RUNTIME_DIR");
  keep_session_bus_from_autolaunching();
  EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), NO_SESSION_BUS_ADDRESS);
}

TEST_F(SessionBusVariables, ABusThatIsThereIsLeftToTheLibraries) {
  testing::set_environment_variable("DBUS_SESSION_BUS_ADDRESS", "unix:path=bus-of-the-session");
  keep_session_bus_from_autolaunching();
  EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), "unix:path=bus-of-the-session");

  // A systemd user session's bus in the runtime folder.
  testing::remove_environment_variable("DBUS_SESSION_BUS_ADDRESS");
  testing::set_environment_variable("XDG_RUNTIME_DIR", std::filesystem::current_path().string());
  testing::write_file("bus", "");
  keep_session_bus_from_autolaunching();
  EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), std::nullopt);
}

}  // namespace
}  // namespace tamsel
#endif
