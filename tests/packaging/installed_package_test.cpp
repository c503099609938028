// The Debian package as a packager builds it: made by cpack from this build,
// its control fields naming runtime packages only, unpacked with dpkg-deb into
// a temporary root with every file in its place, and the installed launcher
// starting the installed announcer in a new, empty working folder, with the
// sample files copied there, against a fake OBS on OBS's own port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>

#include "core/obs_input_names.h"
#include "peers/fake_obs_server.h"
#include "support/child_program.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::Each;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A bound, not an expectation: packing the sanitizer build (a tamsel_gui of
// some 400 MB to strip and compress) is a job of minutes on a busy machine,
// not an event.
constexpr auto PACK_LIMIT = 900s;

const char* const SAMPLE_FILES[] = {"tamselSettings.json", "scoring_simulation_data_wsl.txt",
                                    "start_list_test_messages.txt"};

// Runs a tool to its end; its console goes into `console_file`.
std::optional<int> run_tool(const std::string& program, const std::vector<std::string>& arguments,
                            const fs::path& console_file, std::chrono::milliseconds limit) {
  ChildProgram tool(program, {}, console_file.string(), arguments);
  if (!tool.spawned()) return std::nullopt;
  return tool.exit_status_within(limit);
}

// One package for the whole suite: building it is the slow part.
class InstalledPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempWorkDir;
    const fs::path out = folder_->path() / "package";
    const std::optional<int> packed =
        run_tool(CPACK_PROGRAM, {"-G", "DEB", "--config", CPACK_CONFIG, "-B", out.string()},
                 folder_->path() / "cpack.txt", PACK_LIMIT);
    ASSERT_EQ(packed, 0) << read_file(folder_->path() / "cpack.txt");
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".deb") package_ = entry.path();
    }
    ASSERT_FALSE(package_.empty()) << read_file(folder_->path() / "cpack.txt");
    root_ = folder_->path() / "root";
    ASSERT_EQ(run_tool(DPKG_DEB_PROGRAM, {"-x", package_.string(), root_.string()}, folder_->path() / "extract.txt",
                       PACK_LIMIT),
              0)
        << read_file(folder_->path() / "extract.txt");
  }

  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (package_.empty() || !fs::exists(root_)) GTEST_FAIL() << "no package was built or unpacked";
  }

  static std::string control_field(const std::string& field) {
    const fs::path console = folder_->path() / ("field-" + field + ".txt");
    EXPECT_EQ(run_tool(DPKG_DEB_PROGRAM, {"-f", package_.string(), field}, console, PACK_LIMIT), 0);
    return read_file(console);
  }

  static TempWorkDir* folder_;
  static fs::path package_;
  static fs::path root_;
};

TempWorkDir* InstalledPackage::folder_ = nullptr;
fs::path InstalledPackage::package_;
fs::path InstalledPackage::root_;

// The package names of a Depends field, without their versions.
std::vector<std::string> package_names(const std::string& depends) {
  static const std::regex name(R"((?:^|,)\s*([a-z0-9][a-z0-9+.-]*))");
  std::vector<std::string> names;
  for (std::sregex_iterator at(depends.begin(), depends.end(), name), end; at != end; ++at) names.push_back((*at)[1]);
  return names;
}

TEST_F(InstalledPackage, DependsOnRuntimePackagesOnly) {
  EXPECT_EQ(control_field("Package"), "tamsel\n");
  const std::vector<std::string> depends = package_names(control_field("Depends"));
  // dpkg-shlibdeps found the shared libraries; the rest are loaded at run time.
  for (const char* runtime : {"libqt6widgets6", "libmpg123-0", "libout123-0", "libespeak-ng1", "libmp3lame0",
                              "libssl3", "mpg123", "qt6-qpa-plugins", "ca-certificates"}) {
    EXPECT_THAT(depends, Contains(runtime));
  }
  EXPECT_THAT(depends, Each(Not(EndsWith("-dev"))));
  EXPECT_THAT(depends, Each(Not(StartsWith("libgtest"))));
}

TEST_F(InstalledPackage, HoldsTheProgramsTheSamplesTheDesktopEntryAndTheReadme) {
  const std::vector<std::string> programs = {"usr/bin/tamsel_gui", "usr/bin/zel_relay", "usr/bin/start_list_sim",
                                             "usr/bin/tamsel"};
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(fs::is_regular_file(root_ / program));
    EXPECT_NE(fs::status(root_ / program).permissions() & fs::perms::owner_exec, fs::perms::none);
  }
  for (const char* sample : SAMPLE_FILES) {
    SCOPED_TRACE(sample);
    EXPECT_EQ(read_file(root_ / "usr/share/tamsel" / sample), read_file(source_dir() / "data" / sample));
  }
  for (const char* file : {"usr/share/icons/hicolor/scalable/apps/tamsel.svg",
                           "usr/share/icons/hicolor/256x256/apps/tamsel.png", "usr/share/doc/tamsel/README.md",
                           "usr/share/doc/tamsel/docs/control-window.png"}) {
    EXPECT_TRUE(fs::is_regular_file(root_ / file)) << file;
  }
  const std::string entry = read_file(root_ / "usr/share/applications/tamsel.desktop");
  EXPECT_THAT(entry, AllOf(HasSubstr("\nExec=tamsel\n"), HasSubstr("\nIcon=tamsel\n"), HasSubstr("\nType=Application\n")));
  // Nothing of the tests or the benchmarks goes into the package.
  for (const fs::directory_entry& installed : fs::recursive_directory_iterator(root_)) {
    EXPECT_THAT(installed.path().filename().string(), Not(ContainsRegex("_test$|_bench$|\\.a$"))) << installed.path();
  }
}

TEST_F(InstalledPackage, LauncherCopiesTheSamplesIntoANewFolderAndTheWindowComesUp) {
  FakeObsOptions on_obs_port;
  on_obs_port.port = 4455;  // the sample settings' OBS
  FakeObsServer obs(on_obs_port);
  const fs::path home = folder_->path() / "home";
  fs::create_directories(home);
  const fs::path console = folder_->path() / "launcher.txt";
  ChildProgram launcher((root_ / "usr/bin/tamsel").string(),
                        {{"HOME", home.string()},
                         {"QT_QPA_PLATFORM", "offscreen"},
                         {"TMPDIR", folder_->path().string()},
                         {"TAMSEL_OBS_PASSWORD", std::nullopt}},
                        console.string());
  ASSERT_TRUE(launcher.spawned());
  // The last four texts are blanked once the window is shown.
  ASSERT_TRUE(eventually([&] { return obs.requests().size() == 5 || !launcher.running(); })) << read_file(console);
  ASSERT_TRUE(launcher.running()) << read_file(console);
  EXPECT_EQ(obs.requests().back().at("requestData").at("inputName"), TEXT_SOURCE_ORDER);

  const fs::path work = home / "Tamsel";
  for (const char* sample : SAMPLE_FILES) {
    SCOPED_TRACE(sample);
    EXPECT_EQ(read_file(work / sample), read_file(source_dir() / "data" / sample));
    EXPECT_THAT(read_file(console), HasSubstr(std::string("No ") + sample + " here: copied the sample ("));
  }
  EXPECT_THAT(read_file(work / "announcerLog.txt"),
              ContainsRegex("[0-9]{8}_[0-9]{6}: Monitored target is KolbreckANN, lake is Kolbreck Lake\n"));
  EXPECT_THAT(read_file(console), Not(HasSubstr("OBS text failed")));

  launcher.send_signal(SIGTERM);
  EXPECT_EQ(launcher.exit_status_within(), 0) << read_file(console);
}

}  // namespace
}  // namespace tamsel::testing
