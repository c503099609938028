#include "core/platform_credentials.h"

#ifdef _WIN32
#include <windows.h>
#include <wincred.h>

#include <system_error>
#else
#include <cstdlib>
#include <filesystem>
#include <system_error>
#endif

namespace tamsel {

#ifdef _WIN32
void keep_session_bus_from_autolaunching() {}
#else
void keep_session_bus_from_autolaunching() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return;
  // The user's bus of a systemd session, which the libraries find by themselves.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    std::error_code unknown;
    if (std::filesystem::exists(std::filesystem::path(runtime) / "bus", unknown)) return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", NO_SESSION_BUS_ADDRESS, 1);
}
#endif

#ifdef _WIN32
namespace {

std::wstring wide_of(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

StoreAnswer unavailable(const char* step, DWORD code) {
  return {StoreAnswer::Kind::unavailable, "",
          std::string("the Credential Manager cannot ") + step + " the entry: " +
              std::system_category().message(static_cast<int>(code))};
}

std::wstring target_name(const std::string& service, const std::string& key) { return wide_of(service + "/" + key); }

}  // namespace

StoreAnswer read_platform_credential(const std::string& service, const std::string& key) {
  PCREDENTIALW credential = nullptr;
  if (CredReadW(target_name(service, key).c_str(), CRED_TYPE_GENERIC, 0, &credential) == FALSE) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return {StoreAnswer::Kind::not_found, "", ""};
    return unavailable("read", code);
  }
  std::string value(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  CredFree(credential);
  return {StoreAnswer::Kind::found, std::move(value), ""};
}

StoreAnswer write_platform_credential(const std::string& service, const std::string& key, const std::string& value) {
  if (value.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    return {StoreAnswer::Kind::unavailable, "",
            "the Credential Manager keeps at most " + std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE) +
                " bytes in one entry"};
  }
  std::wstring target = target_name(service, key);
  std::wstring user = wide_of(key);
  std::string blob = value;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  // Kept for this user on this PC across sign-ins, never roamed to others.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (CredWriteW(&credential, 0) == FALSE) return unavailable("write", GetLastError());
  return {StoreAnswer::Kind::found, "", ""};
}

#endif

}  // namespace tamsel
