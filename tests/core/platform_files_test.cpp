// The platform's files: names that hold non-ASCII characters, the atomic
// replacement (also while another handle reads the file), the log files'
// line ends and code page, and the temporary files of a writer that ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_content.h"
#include "core/log_file.h"
#include "core/path_text.h"
#include "core/platform_encoding.h"
#include "core/platform_process.h"
#include "core/platform_program_file.h"
#include "core/platform_thread_name.h"
#include "core/utf8.h"
#include "support/case_name.h"
#include "support/temp_work_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tamsel {
namespace {

struct NameCase {
  const char* name;
  const char* folder;  // UTF-8
  const char* file;    // UTF-8
};

class NonAsciiNames : public ::testing::TestWithParam<NameCase> {};

// A user folder like "C:\Users\Zoë" or an event ID in another script: the
// name goes from UTF-8 text to a path and back unchanged, and the file is
// written, replaced, appended to and read under exactly that name.
TEST_P(NonAsciiNames, FilesAreWrittenAndReadUnderTheirExactName) {
  const NameCase& c = GetParam();
  testing::TempWorkDir dir;
  const std::filesystem::path folder = path_from_text(c.folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / path_from_text(c.file);
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  EXPECT_EQ(path_text(file), std::string(c.folder) + separator + c.file);

  std::string error;
  ASSERT_TRUE(replace_file_atomically(file, "first", error)) << error;
  ASSERT_TRUE(replace_file_atomically(file, "second", error)) << error;
  EXPECT_EQ(read_file_content(file), "second");
  ASSERT_TRUE(append_log_line(file, "", error)) << error;

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(path_text(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{c.file}) << "the temporary file is gone and no other name was made";
}

INSTANTIATE_TEST_SUITE_P(
    Names, NonAsciiNames,
    ::testing::Values(NameCase{"Ascii", "Tamsel", "lakeside_leaderboard.json"},
                      NameCase{"WesternAccents", "Zo\xc3\xab", "L\xc3\xa9vis_leaderboard.json"},
                      // Characters outside any Western code page.
                      NameCase{"Greek", "\xce\x9b\xce\xaf\xce\xbc\xce\xbd\xce\xb7", "\xce\xa9_leaderboard.json"},
                      NameCase{"Japanese", "\xe6\xb9\x96", "\xe5\xa4\xa7\xe4\xbc\x9a_start_lists.json"},
                      NameCase{"Emoji", "ski \xf0\x9f\x8e\xbf", "\xf0\x9f\x8f\x86.json"}),
    testing::CaseName());

TEST(LogFileLines, EveryLineEndsInThePlatformsLineEnd) {
  testing::TempWorkDir dir;
  std::string error;
  ASSERT_TRUE(append_log_line("lines.log", "first", error)) << error;
  ASSERT_TRUE(append_log_line("lines.log", "two\nparts", error)) << error;
#ifdef _WIN32
  EXPECT_EQ(read_file_content("lines.log"), "first\r\ntwo\r\nparts\r\n");
#else
  EXPECT_EQ(read_file_content("lines.log"), "first\ntwo\nparts\n");
#endif
}

TEST(LogFileLines, AFolderThatIsNotThereIsReportedWithTheFileName) {
  testing::TempWorkDir dir;
  std::string error;
  EXPECT_FALSE(append_log_line(path_from_text("no-such-folder/Zo\xc3\xab.log"), "line", error));
  EXPECT_NE(error.find("Zo\xc3\xab.log'"), std::string::npos) << error;
}

#ifdef _WIN32

struct CodePageCase {
  const char* name;
  const char* utf8;
  unsigned code_page;
  const char* encoded;  // nullptr: the text cannot be written there
  const char* error;    // the start of the error otherwise
};

class LogTextInTheCodePage : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(LogTextInTheCodePage, IsConvertedOrRefusedWithAReason) {
  const CodePageCase& c = GetParam();
  std::string encoded = "untouched";
  std::string error;
  const bool converted = to_windows_code_page(c.utf8, c.code_page, encoded, error);
  ASSERT_EQ(converted, c.encoded != nullptr) << error;
  if (converted) {
    EXPECT_EQ(encoded, c.encoded);
  } else {
    EXPECT_EQ(error.rfind(c.error, 0), 0U) << error;
    EXPECT_EQ(encoded, "untouched");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogTextInTheCodePage,
    ::testing::Values(
        CodePageCase{"Western", "Zo\xc3\xab \xe2\x82\xac", 1252, "Zo\xeb \x80", nullptr},
        CodePageCase{"Greek", "\xce\xa9mega", 1253, "\xd9mega", nullptr},
        CodePageCase{"Empty", "", 1252, "", nullptr},
        // A system set to "Use Unicode UTF-8": the line stands as it is, never empty.
        CodePageCase{"Utf8System", "\xce\xa9 Zo\xc3\xab \xf0\x9f\x8e\xbf", CP_UTF8,
                     "\xce\xa9 Zo\xc3\xab \xf0\x9f\x8e\xbf", nullptr},
        CodePageCase{"OutsideTheCodePage", "\xce\xa9mega", 1252, nullptr,
                     "the text holds a character that the ANSI code page cannot encode"},
        CodePageCase{"EmojiOutsideTheCodePage", "ski \xf0\x9f\x8e\xbf", 1252, nullptr,
                     "the text holds a character that the ANSI code page cannot encode"},
        CodePageCase{"NotUtf8", "Caf\xe9", CP_UTF8, nullptr, "'utf-8' codec can't decode byte at position 3"}),
    testing::CaseName());

// A reader that lets others delete the file (as Windows' own tools and
// Python do) sees the old bytes to the end; a reader that holds the file
// without that share keeps it from being replaced: the replacement is tried
// for a while, then fails, and the old file stays whole with no temporary
// left beside it.
struct ReaderCase {
  const char* name;
  DWORD share;
  bool replaced;
};

class ReplaceWhileRead : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReplaceWhileRead, TheReaderKeepsTheOldBytesAndNoFileIsLeftHalfWritten) {
  const ReaderCase& c = GetParam();
  // Wine (8) refuses to rename over a file that a reader holds open, even one
  // that lets others delete it, which Windows allows.
  const bool under_wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (c.replaced && under_wine) GTEST_SKIP() << "Wine refuses what Windows allows here";
  testing::TempWorkDir dir;
  std::string error;
  ASSERT_TRUE(replace_file_atomically("board.json", "old content", error)) << error;
  const HANDLE reader = CreateFileW(L"board.json", GENERIC_READ, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);

  EXPECT_EQ(replace_file_atomically("board.json", "new content", error), c.replaced) << error;
  char bytes[32] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(reader, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "old content");
  CloseHandle(reader);

  if (c.replaced) {
    EXPECT_EQ(read_file_content("board.json"), "new content");
  } else {
    EXPECT_EQ(error.rfind("cannot replace board.json: ", 0), 0U) << error;
    EXPECT_EQ(read_file_content("board.json"), "old content");
    ASSERT_TRUE(replace_file_atomically("board.json", "new content", error)) << "once the reader is gone: " << error;
    EXPECT_EQ(read_file_content("board.json"), "new content");
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(path_text(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"board.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReplaceWhileRead,
    ::testing::Values(ReaderCase{"SharingDelete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
                      ReaderCase{"NotSharingDelete", FILE_SHARE_READ | FILE_SHARE_WRITE, false}),
    testing::CaseName());

// A process of this suite's own program that has ended; its handle stays open
// so that Windows cannot give its ID to another process meanwhile.
class EndedProcess {
 public:
  EndedProcess() {
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    std::wstring command_line = L"\"" + program + L"\" --gtest_filter=-*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &started) == 0) {
      return;
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    id_ = started.dwProcessId;
    WaitForSingleObject(process_, 60'000);
  }
  ~EndedProcess() {
    if (process_ != nullptr) CloseHandle(process_);
  }
  EndedProcess(const EndedProcess&) = delete;
  EndedProcess& operator=(const EndedProcess&) = delete;
  unsigned long id() const { return id_; }

 private:
  HANDLE process_ = nullptr;
  unsigned long id_ = 0;
};

TEST(StaleTemporaries, OnlyThoseOfAnEndedWriterAreRemoved) {
  const testing::TempFolder dir;
  const EndedProcess ended;
  ASSERT_NE(ended.id(), 0UL);
  EXPECT_FALSE(process_is_running(ended.id()));
  EXPECT_TRUE(process_is_running(current_process_id()));
  const std::string ended_file = "board.json.tmp-" + std::to_string(ended.id()) + "-0";
  const std::string own_file = "board.json.tmp-" + std::to_string(current_process_id()) + "-0";
  testing::write_file(dir.path() / ended_file, "half");
  testing::write_file(dir.path() / own_file, "being written");

  std::ostringstream console;
  remove_stale_temporaries(dir.path() / "board.json", console);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ended_file));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / own_file));
  EXPECT_EQ(console.str(), "Removed " + ended_file + ", left unfinished by process " + std::to_string(ended.id()) +
                         " that no longer runs\n");
}

class NarrowPathsForCLibraries : public ::testing::TestWithParam<NameCase> {};

// espeak-ng opens its data with the C library's fopen, which reads a narrow
// name in the ANSI code page: a folder that the code page cannot name is
// handed over in its short form, and the file is found all the same.
TEST_P(NarrowPathsForCLibraries, OpenTheFileWithTheCLibrary) {
  const NameCase& c = GetParam();
  testing::TempWorkDir dir;
  const std::filesystem::path folder = std::filesystem::absolute(path_from_text(c.folder));
  std::filesystem::create_directories(folder);
  testing::write_file(folder / path_from_text(c.file), "phonemes");
  const std::string narrow = narrow_path_for_c_library(folder);
  ASSERT_FALSE(narrow.empty());
  std::FILE* file = std::fopen((narrow + "\\" + c.file).c_str(), "rb");
  ASSERT_NE(file, nullptr) << narrow;
  char read[9] = {};
  EXPECT_EQ(std::fread(read, 1, 8, file), 8U);
  std::fclose(file);
  EXPECT_STREQ(read, "phonemes");
}

INSTANTIATE_TEST_SUITE_P(Folders, NarrowPathsForCLibraries,
                         ::testing::Values(NameCase{"Ascii", "Tamsel", "phontab"},
                                           NameCase{"WesternAccents", "Zo\xc3\xab", "phontab"},
                                           NameCase{"Greek", "\xce\x9b\xce\xaf\xce\xbc\xce\xbd\xce\xb7", "phontab"},
                                           NameCase{"Emoji", "ski \xf0\x9f\x8e\xbf", "phontab"}),
                         testing::CaseName());

// A system set to "Use Unicode UTF-8" has code page 65001, in which the C
// library reads UTF-8 names: every folder is handed over as it is.
TEST_P(NarrowPathsForCLibraries, AreTheUtf8NameOnASystemSetToUtf8) {
  const NameCase& c = GetParam();
  testing::TempWorkDir dir;
  const std::filesystem::path folder = std::filesystem::absolute(path_from_text(c.folder));
  std::filesystem::create_directories(folder);
  EXPECT_EQ(narrow_path_for_c_library(folder, CP_UTF8), path_text(folder));
}

// The system's error texts enter log lines, which are UTF-8: a text in a
// language with accents arrives as UTF-8, not in the ANSI code page.
TEST(WindowsErrorTexts, AreUtf8WithoutLineEndOrFullStop) {
  const std::string english = windows_error_text(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(english.empty());
  EXPECT_EQ(english.find_first_of("\r\n"), std::string::npos) << english;
  EXPECT_NE(english.back(), '.') << english;
  const LANGID before = GetThreadUILanguage();
  SetThreadUILanguage(MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH));
  const std::string french = windows_error_text(ERROR_ACCESS_DENIED);
  SetThreadUILanguage(before);
  if (french == english) GTEST_SKIP() << "this system has no French error texts";
  EXPECT_EQ(find_invalid_utf8(french), std::string::npos) << french;
  EXPECT_TRUE(std::any_of(french.begin(), french.end(), [](char byte) { return (byte & 0x80) != 0; })) << french;
}

TEST(ThreadNames, TheSystemKnowsTheThreadByItsName) {
  set_current_thread_name("SocketIOHandler");
  using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get_description = reinterpret_cast<GetThreadDescriptionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get_description == nullptr) GTEST_SKIP() << "this system has no thread descriptions";
  PWSTR description = nullptr;
  ASSERT_TRUE(SUCCEEDED(get_description(GetCurrentThread(), &description)));
  EXPECT_EQ(std::wstring(description), L"SocketIOHandler");
  LocalFree(description);
  EXPECT_EQ(current_thread_name(), "SocketIOHandler");
}

#endif

}  // namespace
}  // namespace tamsel
