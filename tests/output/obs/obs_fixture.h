#pragma once
// A fake OBS on loopback, a fresh working directory, and what one call
// printed and logged.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "output/obs/obs_connection.h"
#include "peers/fake_obs_server.h"
#include "support/temp_work_dir.h"

namespace tamsel {

// Nine lower-case letters, as in the deployed set-up.
inline constexpr const char* OBS_TEST_PASSWORD = "lakesidex";

inline ObsConnection fake_obs_connection(unsigned short port, std::string password = OBS_TEST_PASSWORD) {
  ObsConnection connection;
  connection.host = "127.0.0.1";
  connection.port = port;
  connection.password = std::move(password);
  return connection;
}

// The same with every step cut short, for servers that stop answering; still
// long enough for the steps before the hang on a busy machine.
inline ObsConnection impatient(ObsConnection connection) {
  connection.connect_timeout = connection.handshake_timeout = connection.response_timeout =
      std::chrono::milliseconds(1000);
  return connection;
}

// Names a parameterised case after its row's `name`.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

struct CallOutput {
  std::string console;
  std::string log;
};

class ObsCallTest : public ::testing::Test {
 protected:
  CallOutput run(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    call();
    CallOutput output;
    output.console = ::testing::internal::GetCapturedStdout();
    output.log = testing::read_file("announcerLog.txt");
    return output;
  }

  // A log file's text without the timestamps that start its lines.
  // The log's lines without their timestamps, each ending in LF (the log
  // file ends them in CR LF on Windows).
  static std::string without_timestamps(const std::string& log) {
    return std::regex_replace(std::regex_replace(log, std::regex("\r\n"), "\n"), std::regex(R"((^|\n)\d{8}_\d{6}: )"),
                              "$1");
  }

  testing::TempWorkDir work_dir_;
};

}  // namespace tamsel
