// results_bench: the results store against Python baselines, measured in the
// same run. Prints one line per ratio, "ratio <name>: <value>", the store's
// time over the baseline's (below 1 is faster than the baseline).
//   add_score_save: add_score with its cache save on a board of 1,000 skiers,
//                   against json.dump(indent=4) of the same board to a file;
//   literal_reader: reading a 100,000-line test file with the literal reader,
//                   against ast.literal_eval of the same lines;
//   cache_load_100k: opening the leaderboard on a cache of 100,000 skiers,
//                   against reading and parsing the same file with the JSON
//                   library alone (its unordered form, which looks keys up in
//                   a tree).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "core/literal_reader.h"
#include "core/render.h"
#include "core/cache_file_writer.h"
#include "results/leaderboard.h"
#include "results/test_file_lines.h"

namespace {

constexpr int kSkiers = 1000;
constexpr int kSaves = 40;
constexpr int kLines = 100000;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds that a python3 baseline reports on its standard output.
double python_seconds(const std::string& code, const std::string& argument) {
  const std::string command = "python3 -c '" + code + "' " + argument;
  std::FILE* pipe = popen(command.c_str(), "r");
  // A failed start of python3, or output that does not begin with a number, gives a baseline of
  // 0.0 seconds.
  if (pipe == nullptr) return 0.0;
  double seconds = 0.0;
  // Only the first number the Python snippet prints is read, and pclose waits for the child to
  // exit. The snippets pass code inside single quotes to the shell, so they use only escaped
  // double quotes.
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0.0;
  pclose(pipe);
  return seconds;
}

// Standard output goes to /dev/null while the store prints its recorded lines.
class QuietConsole {
 public:
  // The real standard output is duplicated first so the destructor can put it back. The flush
  // sends text buffered before the redirection to the console rather than to /dev/null.
  QuietConsole() : saved_(dup(STDOUT_FILENO)) {
    std::cout.flush();
    const int null_output = open("/dev/null", O_WRONLY);
    dup2(null_output, STDOUT_FILENO);
    close(null_output);
  }
  ~QuietConsole() {
    // Flushing before the restore makes text buffered while quiet go to /dev/null instead of
    // reaching the console afterwards.
    std::cout.flush();
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

 private:
  int saved_;
};

// Example: i = 10 gives last[10 % 8] = "Östlund" and first[(10 / 8) % 8] = "Mathis", so "Östlund
// 10, Mathis". The number keeps each name distinct, and the accented names put non-ASCII UTF-8
// into every benchmark.
std::string skier_name(int i) {
  static const char* const last[] = {"Doe", "Lefèvre", "Östlund", "Okafor", "García", "Nakamura", "Šimková", "Walsh"};
  static const char* const first[] = {"Jane", "Mathis", "Viktor", "Daniel", "Tomás", "Emi", "Petra", "Søren"};
  return std::string(last[i % 8]) + " " + std::to_string(i) + ", " + first[(i / 8) % 8];
}

void print_ratio(const char* name, double ours, double baseline) {
  std::cout << "ratio " << name << ": " << tamsel::render_double(ours / baseline) << "\n";
  std::cout.flush();
}

void bench_add_score_save() {
  tamsel::Json board = tamsel::Json::object();
  // Scores run from 60.0 to 94.5 in steps of 0.5. Python's json.load later reads the same cache
  // file.
  for (int i = 0; i < kSkiers; ++i) board["Slalom"]["1"]["M3"][skier_name(i)] = 60.0 + (i % 70) * 0.5;
  std::string error;
  tamsel::save_cache_file("bench_leaderboardCache.json", board, error);

  double ours = 0.0;
  {
    // The quiet block also covers the leaderboard's destructor, so anything it prints while the
    // block closes is discarded too.
    const QuietConsole quiet;
    tamsel::Leaderboard leaderboard("bench");
    const auto start = Clock::now();
    // Skiers i * 7 for i below 40 are at most 273, so every call adds a score for a skier already
    // on the 1,000-name board.
    for (int i = 0; i < kSaves; ++i) leaderboard.add_score(skier_name(i * 7), "M3", 1, 80.0 + i, "Slalom");
    // The result is the average time of one add_score with its save.
    ours = seconds_since(start) / kSaves;
  }
  const double python = python_seconds(
      "import json, sys, time\n"
      "board = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
      "start = time.perf_counter()\n"
      "for i in range(" + std::to_string(kSaves) + "):\n"
      "    with open(\"python_board.json\", \"w\", encoding=\"utf-8\") as f:\n"
      "        json.dump(board, f, indent=4)\n"
      "print((time.perf_counter() - start) / " + std::to_string(kSaves) + ")\n",
      "bench_leaderboardCache.json");
  const auto bytes_start = Clock::now();
  // This times the file's bytes alone, without writing them. Keeping one byte of each result in
  // error makes every call's output used.
  for (int i = 0; i < kSaves; ++i) error = tamsel::cache_file_bytes(board).substr(0, 1);
  const double bytes = seconds_since(bytes_start) / kSaves;
  std::cout << "add_score with save: " << ours * 1e3 << " ms (of which the file's bytes " << bytes * 1e3
            << " ms, the rest the flushed atomic replacement); python json.dump: " << python * 1e3 << " ms\n";
  print_ratio("add_score_save", ours, python);
}

void write_test_file(const std::filesystem::path& path) {
  // The fixed seed makes the file the same in every run, with skiers from 0 to 499.
  std::mt19937 random(7);
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < kLines; ++i) {
    const int skier = static_cast<int>(random() % 500);
    // The position runs from -54.0 to -51.75 in steps of 0.25, depending on skier % 10.
    tamsel::Json payload = {{"athleteName", skier_name(skier)}, {"passNumber", 1 + skier % 6},
                            {"speed", "58"}, {"rope", "11.25"}, {"score", "3.00 @ 58 / 11.25"},
                            {"athleteEvent", "Slalom"}, {"round", 1}, {"athleteDivision", "M3"},
                            {"athleteRegion", "TX"}, {"position", -54.0 + (skier % 10) * 0.25}};
    tamsel::Json message = {{"event", "EXCHANGE"}, {"source", "RelayServer"}, {"target", "KolbreckANN"},
                            {"command", "zel_message"}, {"skierName", "DoNotShow"},
                            {"zel_message", "scoring_score"}, {"zel_payload", payload}};
    // The file has one rendered message per line, the form that both the literal reader and
    // ast.literal_eval read.
    out << tamsel::render(message) << "\n";
  }
}

void bench_literal_reader() {
  write_test_file("bench_messages.txt");
  // The timing includes reading and splitting the file, just as the Python side's time includes
  // opening and reading it.
  const auto start = Clock::now();
  std::ifstream in("bench_messages.txt", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t values = 0;
  for (const std::string_view line : tamsel::split_test_file_lines(content)) {
    // Empty lines are skipped, as Python's strip-and-test skips them, so both sides parse the same
    // lines.
    if (!line.empty()) values += tamsel::read_literal(line).size();
  }
  const double ours = seconds_since(start);
  const double python = python_seconds(
      "import ast, sys, time\n"
      "start = time.perf_counter()\n"
      "values = 0\n"
      "with open(sys.argv[1], encoding=\"utf-8\") as f:\n"
      "    for line in f:\n"
      "        line = line.strip()\n"
      "        if line:\n"
      "            values += len(ast.literal_eval(line))\n"
      "print(time.perf_counter() - start)\n",
      "bench_messages.txt");
  std::cout << "literal reader: " << ours << " s for " << values << " values; python ast.literal_eval: " << python
            << " s\n";
  print_ratio("literal_reader", ours, python);
}

void bench_cache_load_100k() {
  constexpr int kManySkiers = 100000;
  tamsel::Json board = tamsel::Json::object();
  // The nested path is created once and kept as a reference, so the loop does not look up three
  // levels for each of the 100,000 skiers.
  tamsel::Json& division = board["Slalom"]["1"]["M3"];
  for (int i = 0; i < kManySkiers; ++i) division[skier_name(i)] = 60.0 + (i % 70) * 0.5;
  std::string error;
  // Without a cache file there is nothing to open, so this benchmark prints no ratio.
  if (!tamsel::save_cache_file("many_leaderboardCache.json", board, error)) {
    std::cerr << "cannot write the cache: " << error << "\n";
    return;
  }
  double ours = 0.0;
  std::size_t rows = 0;
  {
    const QuietConsole quiet;
    // The clock covers only constructing the leaderboard on the cache. The row count read
    // afterwards falls outside the timing.
    const auto start = Clock::now();
    const tamsel::Leaderboard leaderboard("many");
    ours = seconds_since(start);
    rows = leaderboard.get_row_count("Slalom", "M3", 1);
  }
  const auto parse_start = Clock::now();
  std::ifstream in("many_leaderboardCache.json", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const nlohmann::json parsed = nlohmann::json::parse(content);
  const double parse = seconds_since(parse_start);
  std::cout << "open a cache of " << rows << " skiers: " << ours << " s; read and parse alone: " << parse
            << " s for " << parsed["Slalom"]["1"]["M3"].size() << " skiers\n";
  print_ratio("cache_load_100k", ours, parse);
}

}  // namespace

int main() {
  // The process id in the name keeps runs at the same time apart.
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("tamsel-results-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  // Every file name used by the benchmarks is relative, so each file lands in the work directory.
  std::filesystem::current_path(work);
  bench_add_score_save();
  bench_literal_reader();
  bench_cache_load_100k();
  // The process leaves the directory before removing it.
  std::filesystem::current_path(work.parent_path());
  std::filesystem::remove_all(work);
  return 0;
}
