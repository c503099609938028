// gfx_bench: the broadcast graphics in headless Chromium (run it through
// tests/peers/chromium/run-chromium-peer.sh, which names the browser and
// keeps it on loopback). Prints:
//   ratio gfx_event_to_paint: the 95th percentile of a feed event to the
//     page's acknowledgement (sent after the frame that shows it), over a
//     bare WebSocket round trip to the same page (an echo it answers at once)
//     plus two animation frames measured in that page. Both are timed where
//     the browser's DevTools events say the page sent its answer.
//   gfx_idle_cpu: the page's main-thread time over 60 s (the first argument
//     gives other seconds; the second the passes of the tournament below) with every graphic on air and nothing
//     changing, in % of one core.
//   gfx_heap_growth: the page's JS heap after a two-hour tournament (240
//     passes and scores 30 s apart, boards of up to 60 skiers) fed as fast as it paints,
//     over the heap before it, after a garbage collection each.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "announcer/composer_fakes.h"
#include "core/obs_input_names.h"
#include "output/graphics/graphics_feed.h"
#include "output/graphics/graphics_server.h"
#include "peers/headless_chromium.h"
#include "support/temp_work_dir.h"

namespace {

using tamsel::Json;
using Clock = std::chrono::steady_clock;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr int kSamples = 200;
constexpr int kTournamentSkiers = 60;
constexpr int kTournamentPasses = 240;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile95(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(0.95 * static_cast<double>(values.size() - 1))];
}

// The composer's texts straight into the graphics.
class GraphicsOnly final : public tamsel::OverlaySink {
 public:
  explicit GraphicsOnly(tamsel::GraphicsFeed& feed) : feed_(feed) {}
  void send_text_to_obs(const std::string& input, const std::string& text, int) override {
    feed_.obs_text(input, text);
  }
  void resize_leaderboard_background(const std::string&, int) override {}

 private:
  tamsel::GraphicsFeed& feed_;
};

// A WebSocket the page answers at once: the baseline's round trip.
class EchoPeer {
 public:
  EchoPeer() : acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {}
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  void accept() {
    socket_.emplace(acceptor_.accept());
    socket_->accept();
    reader_ = std::thread([this] {
      beast::flat_buffer buffer;
      beast::error_code error;
      while (!error) {
        socket_->read(buffer, error);
        buffer.clear();
      }
    });
  }
  void send(const std::string& text) { socket_->write(boost::asio::buffer(text)); }
  ~EchoPeer() {
    if (reader_.joinable()) {
      beast::error_code error;
      beast::get_lowest_layer(*socket_).close(error);
      reader_.join();
    }
  }

 private:
  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  std::optional<websocket::stream<tcp::socket>> socket_;
  std::thread reader_;
};

bool frame_sent(const Json& params, const std::string& payload) {
  return params["response"].value("payloadData", "") == payload;
}

// The page's metric `name`: "TaskDuration" (seconds of main-thread work), "JSHeapUsedSize" (bytes).
double page_metric(tamsel::testing::HeadlessChromium& chromium, const std::string& name) {
  const Json metrics = chromium.call("Performance.getMetrics")["metrics"];
  for (const Json& metric : metrics) {
    if (metric["name"] == name) return metric["value"].get<double>();
  }
  return 0;
}

double heap_bytes(tamsel::testing::HeadlessChromium& chromium) {
  chromium.call("HeapProfiler.collectGarbage");
  return page_metric(chromium, "JSHeapUsedSize");
}

}  // namespace

int main(int argc, char** argv) {
  const auto browser = tamsel::testing::chromium_peer_browser();
  if (!browser) {
    std::cerr << "gfx_bench: run it through tests/peers/chromium/run-chromium-peer.sh run -- gfx_bench\n";
    return 77;
  }
  const char* source = std::getenv("TAMSEL_SOURCE_DIR");
  const int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int tournament_passes = argc > 2 ? std::atoi(argv[2]) : kTournamentPasses;
  tamsel::testing::TempFolder folder;
  tamsel::GraphicsSettings settings;
  settings.port = 0;
  const std::filesystem::path pages =
      source ? std::filesystem::path(source) / "data" / "graphics" : tamsel::shipped_graphics_folder();
  tamsel::GraphicsServer server(settings, {pages, folder.path() / "own"}, {});
  std::string error;
  if (!server.start(error)) {
    std::cerr << "gfx_bench: " << error << "\n";
    return 1;
  }
  tamsel::GraphicsFeed feed(server.on_air());
  GraphicsOnly overlay(feed);
  tamsel::testing::ComposerOnFakes composed(overlay);
  tamsel::testing::HeadlessChromium chromium(*browser, folder.path() / "profile");
  chromium.call("Performance.enable");
  // The baseline's echo socket leaves the server's own policy aside.
  chromium.call("Page.setBypassCSP", Json{{"enabled", true}});
  chromium.open("http://127.0.0.1:" + std::to_string(server.port()) + "/program");
  const auto painted = [&](std::uint64_t number) {
    chromium.wait_for_event("Network.webSocketFrameSent", [&](const Json& params) {
      return frame_sent(params, "{\"ack\":" + std::to_string(number) + "}");
    });
  };
  painted(server.on_air().last_number());

  std::cerr << "gfx_bench: the page is up; feed event to paint\n";
  // Feed event -> acknowledged paint.
  std::vector<double> to_paint;
  for (int i = 0; i < kSamples; ++i) {
    const auto start = Clock::now();
    feed.obs_text(tamsel::TEXT_SOURCE_MID, "Announced Skier: Skier " + std::to_string(i) + " at 36mph 38Off");
    painted(server.on_air().last_number());
    to_paint.push_back(milliseconds(Clock::now() - start));
  }

  std::cerr << "gfx_bench: the baseline\n";
  // The baseline: an echo round trip, and two animation frames in the page.
  EchoPeer echo;
  chromium.evaluate("window.echo = new WebSocket('ws://127.0.0.1:" + std::to_string(echo.port()) +
                    "'); window.echo.onmessage = (m) => window.echo.send('re ' + m.data); true");
  echo.accept();
  std::vector<double> baseline;
  for (int i = 0; i < kSamples; ++i) {
    const double frames = chromium
                              .evaluate(
                                  "new Promise((done) => { const t = performance.now();"
                                  " requestAnimationFrame(() => requestAnimationFrame(() =>"
                                  " done(performance.now() - t))); })")
                              .get<double>();
    const std::string ping = "ping " + std::to_string(i);
    const auto start = Clock::now();
    echo.send(ping);
    chromium.wait_for_event("Network.webSocketFrameSent",
                            [&](const Json& params) { return frame_sent(params, "re " + ping); });
    baseline.push_back(milliseconds(Clock::now() - start) + frames);
  }
  const double paint95 = percentile95(to_paint);
  const double baseline95 = percentile95(baseline);
  std::cout << "gfx_event_to_paint p95 " << paint95 << " ms, baseline p95 " << baseline95 << " ms" << std::endl;
  std::cout << "ratio gfx_event_to_paint: " << paint95 / baseline95 << std::endl;

  std::cerr << "gfx_bench: idle\n";
  // Idle with everything on air.
  for (int skier = 0; skier < 10; ++skier) {
    composed.composer.process_zel_message(Json{{"target", "KolbreckANN"},
                                               {"zel_message", "scoring_score"},
                                               {"zel_payload",
                                                {{"athleteName", "Skier" + std::to_string(skier) + ", Jane"},
                                                 {"passNumber", 2},
                                                 {"score", "3.00 @ 58 / 11.25"},
                                                 {"athleteEvent", "Slalom"},
                                                 {"round", 1}}}},
                                          Json("SIMULATOR"));
  }
  feed.obs_text(tamsel::TEXT_SOURCE_EVENT, "26U042");
  feed.lake("Kolbreck Lake");
  painted(server.on_air().last_number());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double busy_before = page_metric(chromium, "TaskDuration");
  const auto idle_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  const double idle_cpu = 100.0 * (page_metric(chromium, "TaskDuration") - busy_before) /
                          std::chrono::duration<double>(Clock::now() - idle_start).count();

  std::cout << "gfx_idle_cpu: " << idle_cpu << " % of a core over " << idle_seconds << " s" << std::endl;
  std::cerr << "gfx_bench: a tournament\n";
  // A tournament fed as fast as the page paints; the page says what it painted last.
  const auto shows_all = [&] {
    if (!chromium.wait_for("document.body.dataset.painted === '" + std::to_string(server.on_air().last_number()) +
                           "'")) {
      throw std::runtime_error("the page did not paint the tournament's last update");
    }
  };
  const double heap_before = heap_bytes(chromium);
  for (int pass = 0; pass < tournament_passes; ++pass) {
    const Json payload{{"athleteName", "Skier" + std::to_string(pass % kTournamentSkiers) + ", Ann-Sofie Østergård"},
                       {"passNumber", 1 + pass % 6},
                       {"speed", 58},
                       {"rope", "11.25"},
                       {"athleteEvent", "Slalom"},
                       {"round", 1},
                       {"athleteDivision", "W3"},
                       {"athleteRegion", "TX"},
                       {"score", std::to_string(pass % 7) + ".00 @ 58 / 11.25"}};
    for (const char* kind : {"pass_data", "scoring_score"}) {
      composed.composer.process_zel_message(
          Json{{"target", "KolbreckANN"}, {"zel_message", kind}, {"zel_payload", payload}}, Json("SIMULATOR"));
    }
    composed.clock.advance(30.0);
    if (pass % 20 == 19) shows_all();
  }
  shows_all();
  const double heap_after = heap_bytes(chromium);

  std::cout << "gfx_heap_growth: " << (heap_after - heap_before) / (1024.0 * 1024.0) << " MB (from "
            << heap_before / (1024.0 * 1024.0) << " MB)\n";
  return 0;
}
