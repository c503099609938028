#pragma once
// Debian's Chromium, headless, driven over the DevTools protocol through a
// pipe (--remote-debugging-pipe: the browser opens no debugging port). One
// page; commands wait for their answer within the suite's limit; events are
// kept for the test to look at. Linux only (the browser is started with its
// pipes on descriptors 3 and 4); tests/peers/chromium/run-chromium-peer.sh
// runs the test in a loopback-only network namespace and names the browser.
#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"

namespace tamsel::testing {

// The browser CHROMIUM_PEER_BROWSER names; none outside the peer runner.
std::optional<std::string> chromium_peer_browser();

class HeadlessChromium {
 public:
  // Starts `browser` with a fresh profile in `profile` and opens one page.
  HeadlessChromium(const std::string& browser, const std::filesystem::path& profile);
  ~HeadlessChromium();
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  // One command to the page (or, with `on_page` false, to the browser); its
  // result. Throws with the browser's error message.
  Json call(const std::string& method, Json params = Json::object(), bool on_page = true);
  // Navigates and waits until the page has loaded.
  void open(const std::string& url);
  // Reloads and waits until the page has loaded again.
  void reload();
  // The value of `expression` in the page (a promise is waited for).
  Json evaluate(const std::string& expression);
  // Polls `expression` until it is true, within the suite's limit.
  bool wait_for(const std::string& expression);
  // A PNG of the page with its transparent background kept.
  std::string screenshot_png();
  // Every event of `method` received so far.
  std::vector<Json> events(const std::string& method);
  // Waits, within the suite's limit, for an event of `method` whose params
  // hold `wanted`, after the one the last such wait found; throws when none comes.
  void wait_for_event(const std::string& method, const std::function<bool(const Json& params)>& wanted);

 private:
  void read_messages();
  void wait_for_event(const std::string& method, std::size_t count_before);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  int next_id_ = 1;
  std::map<int, Json> answers_;
  std::vector<Json> events_;
  std::size_t matched_up_to_ = 0;
  bool ended_ = false;
  std::string session_;
};

}  // namespace tamsel::testing
