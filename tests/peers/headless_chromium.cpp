/*
 * Runs a headless Chromium as a child process and drives it over the DevTools pipe. Commands go
 * out as NUL-terminated JSON on one pipe, and a reader thread splits the other pipe's output into
 * answers, keyed by id, and events, kept in order. call, the waits and events share that state
 * under one mutex and condition variable, and each wait is bounded by EVENT_WAIT_LIMIT. The
 * constructor attaches to one page target, and its session id is added to page commands.
 */
#include "peers/headless_chromium.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "core/path_text.h"
#include "support/event_wait.h"

namespace tamsel::testing {

namespace {

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Partial writes are resumed; a result of 0 or an error throws.
    if (n <= 0) throw std::runtime_error("the browser's pipe is closed");
    done += static_cast<std::size_t>(n);
  }
}

// The base64 of a PNG as bytes.
std::string from_base64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned value = 0;
  // Starts 8 bits short, so every 4 characters yield 3 bytes. Characters outside the alphabet,
  // padding included, are skipped.
  int bits = -8;
  for (char c : text) {
    const auto at = kAlphabet.find(c);
    if (at == std::string::npos) continue;
    value = (value << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 0) {
      bytes.push_back(static_cast<char>((value >> bits) & 0xff));
      bits -= 8;
    }
  }
  return bytes;
}

}  // namespace

std::optional<std::string> chromium_peer_browser() {
  const char* browser = std::getenv("CHROMIUM_PEER_BROWSER");
  // Unset and empty alike mean no browser is configured.
  if (browser == nullptr || *browser == '\0') return std::nullopt;
  return std::string(browser);
}

HeadlessChromium::HeadlessChromium(const std::string& browser, const std::filesystem::path& profile) {
  int commands[2];
  int answers[2];
  if (::pipe(commands) != 0 || ::pipe(answers) != 0) throw std::runtime_error("no pipe for the browser");
  const std::string profile_option = "--user-data-dir=" + path_text(profile);
  std::vector<std::string> arguments{browser,
                                     "--headless",
                                     "--remote-debugging-pipe",
                                     "--no-sandbox",
                                     profile_option,
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-gpu",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--disable-default-apps",
                                     "--disable-features=Translate,MediaRouter,OptimizationHints",
                                     "--mute-audio",
                                     "--hide-scrollbars",
                                     "--window-size=1920,1080",
                                     "--force-device-scale-factor=1",
                                     "--font-render-hinting=none",
                                     "about:blank"};
  // Built before fork, so the child only hands pointers into arguments to execv.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start the browser");
  if (pid_ == 0) {
    // Above 4 first, so that neither end lands on the other's place.
    const int read_end = ::fcntl(commands[0], F_DUPFD, 10);
    const int write_end = ::fcntl(answers[1], F_DUPFD, 10);
    ::dup2(read_end, 3);
    ::dup2(write_end, 4);
    // Nothing else of the test goes with the browser: a listening socket
    // it kept would hold its port after the test's server is gone.
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    // Closes every descriptor from 5 up, including the pipes' original ends and their copies.
    for (int fd = 5; fd < (open_max > 0 ? open_max : 1024); ++fd) ::close(fd);
    // Standard error goes to /dev/null; if that cannot be opened, the browser keeps the test's.
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  // The child's ends were closed in the parent just above, so the reader sees end of file once the
  // browser exits.
  to_browser_ = commands[1];
  from_browser_ = answers[0];
  // Started before the first call, because call waits for the reader to deliver its answer.
  reader_ = std::thread([this] { read_messages(); });
  const Json target = call("Target.createTarget", Json{{"url", "about:blank"}}, false);
  // These are browser-level commands; flatten lets page commands go on the same pipe with the
  // session id.
  const Json attached = call("Target.attachToTarget", Json{{"targetId", target["targetId"]}, {"flatten", true}}, false);
  session_ = attached["sessionId"];
  // Enabling these domains is what makes the browser send their events, such as
  // Page.loadEventFired.
  for (const char* domain : {"Page.enable", "Network.enable", "Runtime.enable"}) call(domain);
  // Transparent where the page draws nothing, as in an OBS browser source.
  call("Emulation.setDefaultBackgroundColorOverride", Json{{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}});
  call("Emulation.setDeviceMetricsOverride",
       Json{{"width", 1920}, {"height", 1080}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

HeadlessChromium::~HeadlessChromium() {
  try {
    // If the browser gives no answer to the close, it is killed.
    call("Browser.close", Json::object(), false);
  } catch (const std::exception&) {
    ::kill(pid_, SIGKILL);
  }
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + EVENT_WAIT_LIMIT;
  // Polls every 20 ms; once past the limit, the browser is killed and reaped with a blocking wait.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(to_browser_);
  // The reader ends when the browser's side of the answer pipe closes. from_browser_ is closed
  // only after the join, so the reader never reads a closed descriptor.
  if (reader_.joinable()) reader_.join();
  ::close(from_browser_);
}

void HeadlessChromium::read_messages() {
  std::string pending;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(from_browser_, chunk, sizeof chunk);
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    // One read may hold several messages or part of one; the tail after the last NUL stays in
    // pending.
    for (auto end = pending.find('\0'); end != std::string::npos; end = pending.find('\0')) {
      // Parsed without exceptions. A message that is not an object is dropped, one with an integer
      // id is an answer, and any other object is an event.
      Json message = Json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      if (message.is_object() && message.contains("id") && message["id"].is_number_integer()) {
        const int id = message["id"].get<int>();
        answers_[id] = std::move(message);
      } else if (message.is_object()) {
        events_.push_back(std::move(message));
      }
      arrived_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  // Lets every waiter stop at once when the pipe ends, instead of waiting out the limit.
  ended_ = true;
  arrived_.notify_all();
}

Json HeadlessChromium::call(const std::string& method, Json params, bool on_page) {
  int id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
  }
  Json command{{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (on_page) command["sessionId"] = session_;
  write_all(to_browser_, command.dump() + std::string(1, '\0'));
  std::unique_lock lock(mutex_);
  // Throws if the pipe ends without this id's answer or the limit passes.
  if (!arrived_.wait_for(lock, EVENT_WAIT_LIMIT, [&] { return answers_.count(id) || ended_; }) || !answers_.count(id)) {
    throw std::runtime_error("the browser did not answer " + method);
  }
  Json answer = std::move(answers_[id]);
  // Erased, so answers_ holds only answers no call has taken yet.
  answers_.erase(id);
  if (answer.contains("error")) throw std::runtime_error(method + ": " + answer["error"].dump());
  return answer["result"];
}

void HeadlessChromium::wait_for_event(const std::string& method, std::size_t count_before) {
  std::unique_lock lock(mutex_);
  const auto count = [&] {
    std::size_t n = 0;
    for (const Json& event : events_) n += event.value("method", "") == method;
    return n;
  };
  // Counting from a number taken before the command ignores earlier events: with 2 load events
  // before, it waits for a third.
  if (!arrived_.wait_for(lock, EVENT_WAIT_LIMIT, [&] { return count() > count_before || ended_; }) ||
      count() <= count_before) {
    throw std::runtime_error("the browser sent no " + method);
  }
}

void HeadlessChromium::open(const std::string& url) {
  const std::size_t before = events("Page.loadEventFired").size();
  call("Page.navigate", Json{{"url", url}});
  wait_for_event("Page.loadEventFired", before);
}

void HeadlessChromium::reload() {
  const std::size_t before = events("Page.loadEventFired").size();
  call("Page.reload");
  wait_for_event("Page.loadEventFired", before);
}

Json HeadlessChromium::evaluate(const std::string& expression) {
  const Json result =
      call("Runtime.evaluate", Json{{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  if (result.contains("exceptionDetails"))
    throw std::runtime_error("in the page: " + result["exceptionDetails"].dump());
  // A result without a value, such as undefined, gives a default Json.
  return result["result"].value("value", Json());
}

bool HeadlessChromium::wait_for(const std::string& expression) {
  // Boolean() makes the page return a JSON boolean, so comparing with true is exact.
  return eventually([&] { return evaluate("Boolean(" + expression + ")") == true; });
}

std::string HeadlessChromium::screenshot_png() {
  return from_base64(call("Page.captureScreenshot", Json{{"format", "png"}})["data"]);
}

void HeadlessChromium::wait_for_event(const std::string& method,
                                      const std::function<bool(const Json& params)>& wanted) {
  std::unique_lock lock(mutex_);
  // A reference to the member, so the scan resumes where the last predicate wait stopped rather
  // than at the first event.
  std::size_t& looked_at = matched_up_to_;
  const auto found = [&] {
    for (; looked_at < events_.size(); ++looked_at) {
      const Json& event = events_[looked_at];
      if (event.value("method", "") == method && wanted(event["params"])) return true;
    }
    return ended_;
  };
  // If looked_at has reached the end, no event matched, because the pipe ended or the limit
  // passed.
  if (!arrived_.wait_for(lock, EVENT_WAIT_LIMIT, found) || looked_at >= events_.size()) {
    throw std::runtime_error("the browser sent no such " + method);
  }
  // The next wait looks at the events after this one.
  ++looked_at;
}

// Copies every event of that method, whether or not a predicate wait has matched it.
std::vector<Json> HeadlessChromium::events(const std::string& method) {
  std::lock_guard lock(mutex_);
  std::vector<Json> found;
  for (const Json& event : events_) {
    if (event.value("method", "") == method) found.push_back(event);
  }
  return found;
}

}  // namespace tamsel::testing
