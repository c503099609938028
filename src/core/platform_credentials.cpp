#include "core/platform_credentials.h"

#ifdef _WIN32
#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <string_view>

#include "core/platform_encoding.h"
#include "core/utf8.h"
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

// The Credential Manager holds at most this many bytes in one entry: as
// UTF-16, the form Windows' own dialogs store, half as many characters.
constexpr std::size_t MAX_STORED_UNITS = CRED_MAX_CREDENTIAL_BLOB_SIZE / sizeof(wchar_t);

StoreAnswer unavailable(const char* step, DWORD code) {
  return {StoreAnswer::Kind::unavailable, "",
          std::string("the Credential Manager cannot ") + step + " the entry: " + windows_error_text(code)};
}

std::wstring target_name(const std::string& service, const std::string& key) {
  return wide_from_utf8(service + "/" + key);
}

// The secret in a stored blob. Windows' own dialogs (Control Panel's
// Credential Manager, cmdkey) store UTF-16; earlier versions of this program
// stored UTF-8, which never holds a zero byte in a typed secret, while UTF-16
// of any Latin text does.
std::string secret_of(const unsigned char* blob, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(blob), size);
  const bool has_zero_byte = bytes.find('\0') != std::string_view::npos;
  const bool utf16_possible = size % sizeof(wchar_t) == 0;
  if (!utf16_possible || (!has_zero_byte && find_invalid_utf8(bytes) == std::string_view::npos)) {
    return std::string(bytes);
  }
  std::wstring wide(size / sizeof(wchar_t), L'\0');
  std::memcpy(wide.data(), blob, size);
  return utf8_from_wide(wide);
}

}  // namespace

StoreAnswer read_platform_credential(const std::string& service, const std::string& key) {
  PCREDENTIALW credential = nullptr;
  if (CredReadW(target_name(service, key).c_str(), CRED_TYPE_GENERIC, 0, &credential) == FALSE) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return {StoreAnswer::Kind::not_found, "", ""};
    return unavailable("read", code);
  }
  std::string value = secret_of(credential->CredentialBlob, credential->CredentialBlobSize);
  CredFree(credential);
  return {StoreAnswer::Kind::found, std::move(value), ""};
}

StoreAnswer write_platform_credential(const std::string& service, const std::string& key, const std::string& value) {
  std::wstring blob = wide_from_utf8(value);
  if (blob.size() > MAX_STORED_UNITS) {
    return {StoreAnswer::Kind::unavailable, "",
            "the Credential Manager keeps at most " + std::to_string(MAX_STORED_UNITS) +
                " UTF-16 characters in one entry"};
  }
  std::wstring target = target_name(service, key);
  std::wstring user = wide_from_utf8(key);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  // Kept for this user on this PC across sign-ins, never roamed to others.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (CredWriteW(&credential, 0) == FALSE) return unavailable("write", GetLastError());
  return {StoreAnswer::Kind::found, "", ""};
}

#endif

}  // namespace tamsel
