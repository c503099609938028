#pragma once
// A D-Bus session bus of the test's own, with or without a Secret Service
// (gnome-keyring-daemon with a fresh login keyring, unlocked), both started
// by the test and stopped by their PIDs. The bus activates nothing, so no
// keyring of the machine is ever asked. Made before anything reaches D-Bus:
// the process's session bus is fixed at its first use.
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_program.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

class PrivateSessionBus final : public ::testing::Environment {
 public:
  explicit PrivateSessionBus(bool with_secret_service) : with_secret_service_(with_secret_service) {}

  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tamsel_bus_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
    for (const char* part : {"home", "data", "run"}) std::filesystem::create_directories(folder_ / part);
    ::chmod((folder_ / "run").c_str(), 0700);
    write_file(folder_ / "bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=" +
                   (folder_ / "run").string() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    const std::string address_file = (folder_ / "address.txt").string();
    bus_ = std::make_unique<ChildProgram>(
        "/bin/sh", std::vector<EnvironmentChange>{},
        (folder_ / "bus.log").string(),
        std::vector<std::string>{"-c", "exec dbus-daemon --config-file=" + (folder_ / "bus.conf").string() +
                                            " --nofork --print-address=3 3>" + address_file});
    ASSERT_TRUE(eventually([&] { return read_file(address_file).find('\n') != std::string::npos; }))
        << read_file(folder_ / "bus.log");
    std::string address = read_file(address_file);
    address.erase(address.find('\n'));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!with_secret_service_) return;
    // The new login keyring's password, read once from standard input.
    write_file(folder_ / "unlock.txt", "keyring-unlock");
    keyring_ = std::make_unique<ChildProgram>(
        "/bin/sh",
        std::vector<EnvironmentChange>{{"HOME", (folder_ / "home").string()},
                                       {"XDG_DATA_HOME", (folder_ / "data").string()},
                                       {"XDG_RUNTIME_DIR", (folder_ / "run").string()}},
        (folder_ / "keyring.log").string(),
        std::vector<std::string>{"-c", "exec gnome-keyring-daemon --foreground --components=secrets --unlock < " +
                                           (folder_ / "unlock.txt").string()});
    // Ready once it owns the Secret Service's name on the bus.
    ASSERT_TRUE(eventually(
        [] {
          return std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                             "org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets >/dev/null 2>&1") == 0;
        }))
        << read_file(folder_ / "keyring.log");
  }

  // The Secret Service stops answering (it is stopped, its calls wait on
  // the bus) until the hold ends.
  class Hold {
   public:
    explicit Hold(const ChildProgram& keyring) : keyring_(keyring) { keyring_.send_signal(SIGSTOP); }
    ~Hold() { keyring_.send_signal(SIGCONT); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    const ChildProgram& keyring_;
  };
  std::unique_ptr<Hold> hold_secret_service() const { return std::make_unique<Hold>(*keyring_); }

  void TearDown() override {
    keyring_.reset();
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  bool with_secret_service_;
  std::filesystem::path folder_;
  std::unique_ptr<ChildProgram> bus_;
  std::unique_ptr<ChildProgram> keyring_;
};

}  // namespace tamsel::testing
