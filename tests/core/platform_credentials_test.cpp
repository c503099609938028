// The Windows Credential Manager as the program's credential store: what is
// written is read back byte for byte (UTF-8 included), a second write
// replaces the first, a missing entry is "not found" and not a failure, and
// a value the store cannot hold is refused with the reason.
#include <gtest/gtest.h>

#include <string>

#include "core/platform_credentials.h"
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
      const std::string target = service_ + "/" + key;
      CredDeleteW(std::wstring(target.begin(), target.end()).c_str(), CRED_TYPE_GENERIC, 0);
    }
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
                                           SecretCase{"Largest", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE, 'k')}),
                         testing::CaseName());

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
      write_platform_credential(service_, "oversized", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'k'));
  EXPECT_EQ(written.kind, StoreAnswer::Kind::unavailable);
  EXPECT_EQ(written.error, "the Credential Manager keeps at most " + std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE) +
                               " bytes in one entry");
  EXPECT_EQ(read_platform_credential(service_, "oversized").kind, StoreAnswer::Kind::not_found);
}

}  // namespace
}  // namespace tamsel
#endif
