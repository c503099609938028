// The broadcast graphics in Chromium, fed by the real composer as a replay
// feeds it: the first load shows what is on air, a reload and a restart of
// the server come back to it without animating in, a burst ends at its last
// update painted in order, the theme changes without a reload, the page is
// transparent outside its boxes, a giant or hostile name stays a text in
// its box, and the browser asks nothing of any host but the server.
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "announcer/composer_fakes.h"
#include "announcer/composer_fixture.h"
#include "app/graphics_overlay.h"
#include "output/graphics/graphics_feed.h"
#include "output/graphics/graphics_server.h"
#include "peers/headless_chromium.h"
#include "support/event_wait.h"
#include "support/test_context.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::HeadlessChromium;

// An OverlaySink that drops every OBS text and background resize, so the overlay drives only the
// graphics feed.
class NoObs final : public OverlaySink {
 public:
  void send_text_to_obs(const std::string&, const std::string&, int) override {}
  void resize_leaderboard_background(const std::string&, int) override {}
};

// The shipped pages come from data/graphics under TAMSEL_SOURCE_DIR, or under the working
// directory when that variable is unset.
fs::path shipped_pages() {
  const char* source = std::getenv("TAMSEL_SOURCE_DIR");
  return fs::path(source ? source : ".") / "data" / "graphics";
}

// The server with the shipped pages, the composer feeding it, and the browser.
class GraphicsInBrowser : public ::testing::Test {
 protected:
  // The test skips when no Chromium is provided by the peer script. Port 0 lets the system pick a
  // free port, and the browser keeps its profile inside the test's folder.
  void SetUp() override {
    const auto browser = testing::chromium_peer_browser();
    if (!browser) GTEST_SKIP() << "run through tests/peers/chromium/run-chromium-peer.sh";
    start_server(0);
    chromium = std::make_unique<HeadlessChromium>(*browser, folder.folder() / "profile");
  }

  // Resets happen in reverse order of building: composer, overlay, feed, then server. Each later
  // object is built on the one before it, since the feed takes the server's on_air, the overlay
  // takes the feed and the composer takes the overlay.
  void start_server(unsigned short port) {
    composed.reset();
    overlay.reset();
    feed.reset();
    server.reset();
    GraphicsSettings settings;
    settings.port = port;
    // The port of a server just gone is free once its connections have closed.
    std::string error;
    // Builds and starts a whole new server on each try until start succeeds. error holds the last
    // failure for the assertion message.
    ASSERT_TRUE(testing::eventually([&] {
      server = std::make_unique<GraphicsServer>(settings, GraphicsFolders{shipped_pages(), folder.folder() / "own"},
                                                folder.context().log_line());
      return server->start(error);
    })) << error;
    feed = std::make_unique<GraphicsFeed>(server->on_air());
    overlay = std::make_unique<GraphicsOverlay>(obs, feed.get());
    composed = std::make_unique<testing::ComposerOnFakes>(*overlay);
  }

  // The page defaults to "program"; the network test also opens "board".
  std::string address(const std::string& page = "program") const {
    return "http://127.0.0.1:" + std::to_string(server->port()) + "/" + page;
  }

  void process(const Json& message) { composed->composer.process_zel_message(message, Json("SIMULATOR")); }

  // Sends a pass and then a score for one skier over the sample data, with only athleteName
  // changed. The tests expect a "Last, First" name to show as "First Last", so "Doe, Jane" appears
  // as "Jane Doe".
  void pass_and_score(const std::string& name) {
    const Json named{{"athleteName", name}};
    process(testing::action_message("pass_data", testing::with_changes(testing::jane_pass(), named)));
    process(testing::action_message("scoring_score",
                                    testing::with_changes(testing::jane_score("Slalom", "3.00 @ 58 / 11.25"), named)));
  }

  // The page has painted and acknowledged everything on air now.
  bool painted_all() {
    // last_number is the number of the newest update on air. The page writes the number it painted
    // last into data-painted, so an equal value means nothing is still pending.
    const auto number = server->on_air().last_number();
    return chromium->wait_for("document.body.dataset.painted === '" + std::to_string(number) + "'");
  }

  // The selector is pasted into the script as it stands, so callers pass plain selectors without
  // quotes.
  std::string text_of(const std::string& selector) {
    return chromium->evaluate("document.querySelector('" + selector + "').textContent").get<std::string>();
  }

  // A graphic counts as shown when its element carries the class "on".
  bool shown(const std::string& graphic) {
    return chromium->evaluate("document.getElementById('" + graphic + "').classList.contains('on')") == true;
  }

  testing::TestContext folder;
  NoObs obs;
  std::unique_ptr<GraphicsServer> server;
  std::unique_ptr<GraphicsFeed> feed;
  std::unique_ptr<GraphicsOverlay> overlay;
  std::unique_ptr<testing::ComposerOnFakes> composed;
  std::unique_ptr<HeadlessChromium> chromium;
};

TEST_F(GraphicsInBrowser, TheFirstLoadShowsWhatIsOnAirSettledAndAReloadComesBackTheSame) {
  pass_and_score("Doe, Jane");
  chromium->open(address());
  ASSERT_TRUE(painted_all());
  EXPECT_EQ(text_of("#skier .text"), "Jane Doe at 36mph 38Off");
  EXPECT_EQ(text_of("#score .label"), "Posted Score");
  EXPECT_THAT(text_of("#board .heading"), HasSubstr("Leaderboard ("));
  EXPECT_TRUE(shown("skier") && shown("score") && shown("board"));
  // Nothing animates in on a first load.
  EXPECT_EQ(chromium->evaluate("document.getAnimations().length"), 0);
  // A reload must come back to the same settled texts, again with no animation running.
  chromium->reload();
  ASSERT_TRUE(painted_all());
  EXPECT_EQ(chromium->evaluate("document.getAnimations().length"), 0);
  EXPECT_EQ(text_of("#skier .text"), "Jane Doe at 36mph 38Off");
}

// The page stays open while a fresh server, feed and composer take over the same port. The page
// must find the new run on its own and show Ann Roe without being reopened.
TEST_F(GraphicsInBrowser, ARestartedAnnouncerIsNoticedAndThePageShowsTheNewRun) {
  pass_and_score("Doe, Jane");
  chromium->open(address());
  ASSERT_TRUE(painted_all());
  const unsigned short port = server->port();
  start_server(port);
  pass_and_score("Roe, Ann");
  ASSERT_TRUE(chromium->wait_for("document.querySelector('#skier .text').textContent.startsWith('Ann Roe')"));
  EXPECT_TRUE(painted_all());
}

TEST_F(GraphicsInBrowser, ABurstEndsAtTheLastEventPaintedWithNothingOutOfOrder) {
  // The script runs before the page loads and records every data-painted value it sees. The later
  // check demands a strictly rising list, so no painted update may go back to an earlier number.
  chromium->call("Page.addScriptToEvaluateOnNewDocument",
                 Json{{"source",
                       "window.paintedOrder = [];"
                       "new MutationObserver(() => window.paintedOrder.push(Number(document.body.dataset.painted)))"
                       ".observe(document.documentElement, {subtree: true, attributes: true,"
                       " attributeFilter: ['data-painted']});"}});
  chromium->open(address());
  // Sends 200 passes and scores without waiting for the page. The last one, "Skier 200, Number",
  // must end up shown as "Number Skier 200".
  for (int i = 1; i <= 200; ++i) pass_and_score("Skier " + std::to_string(i) + ", Number");
  ASSERT_TRUE(painted_all());
  EXPECT_EQ(text_of("#skier .text"), "Number Skier 200 at 36mph 38Off");
  EXPECT_EQ(chromium->evaluate("window.paintedOrder.every((n, i, all) => i === 0 || n > all[i - 1])"), true);
}

TEST_F(GraphicsInBrowser, TheThemeChangesWithoutAReload) {
  pass_and_score("Doe, Jane");
  chromium->open(address());
  ASSERT_TRUE(painted_all());
  // A marker on window that a reload would erase; finding it still set after the switch shows the
  // theme changed in place.
  chromium->evaluate("window.loadedOnce = true");
  const auto ink = [this] {
    return chromium->evaluate("getComputedStyle(document.documentElement).getPropertyValue('--ink').trim()");
  };
  // The page starts with the light theme's ink of #101418; after set_theme("dark") it must read
  // #f4f6f8.
  EXPECT_EQ(ink(), "#101418");
  server->on_air().set_theme("dark");
  ASSERT_TRUE(
      chromium->wait_for("getComputedStyle(document.documentElement).getPropertyValue('--ink').trim() === '#f4f6f8'"));
  EXPECT_EQ(chromium->evaluate("window.loadedOnce"), true);
}

TEST_F(GraphicsInBrowser, ThePageIsTransparentOutsideItsBoxes) {
  pass_and_score("Doe, Jane");
  chromium->open(address());
  ASSERT_TRUE(painted_all());
  // Waits until no animation is running, so the captured pixels are final.
  ASSERT_TRUE(chromium->wait_for("document.getAnimations().length === 0"));
  QImage shot;
  const std::string png = chromium->screenshot_png();
  ASSERT_TRUE(shot.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
  // The corner probes below, up to 1917,1077, assume a 1920 by 1080 stage with alpha.
  ASSERT_EQ(shot.width(), 1920);
  ASSERT_TRUE(shot.hasAlphaChannel());
  const Json box = chromium->evaluate(
      "(() => { const r = document.getElementById('skier').getBoundingClientRect();"
      " return {x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2)}; })()");
  // The centre of the skier box must be nearly opaque, above 200 out of 255.
  EXPECT_GT(qAlpha(shot.pixel(box["x"].get<int>(), box["y"].get<int>())), 200);
  // The middle of the stage and its corners hold no graphic.
  for (const auto& [x, y] : {std::pair{960, 540}, std::pair{2, 2}, std::pair{1917, 1077}, std::pair{670, 150}}) {
    EXPECT_EQ(qAlpha(shot.pixel(x, y)), 0) << x << "," << y;
  }
}

// The name's first part after the comma starts with Ø and carries script and img markup. The
// surname is 200 W's, far wider than the box.
TEST_F(GraphicsInBrowser, AGiantOrHostileNameIsTextInsideItsBox) {
  chromium->open(address());
  const std::string giant(200, 'W');
  pass_and_score(giant + ", Ø<script>window.ran=1</script><img src=x onerror=window.ran=2>");
  ASSERT_TRUE(painted_all());
  // The markup must appear literally in the text. Nothing may run, and no script or img element
  // may end up under #stage.
  EXPECT_THAT(text_of("#skier .text"), HasSubstr("<script>window.ran=1</script>"));
  EXPECT_EQ(chromium->evaluate("typeof window.ran"), "undefined");
  EXPECT_EQ(chromium->evaluate("document.querySelectorAll('#stage script, #stage img').length"), 0);
  // The text must stay inside its box's right and bottom edges, with its font shrunk below 44 px
  // to make it fit.
  const Json fits = chromium->evaluate(
      "(() => { const box = document.getElementById('skier').getBoundingClientRect();"
      " const text = document.querySelector('#skier .text');"
      " const r = text.getBoundingClientRect();"
      " return r.right <= box.right && r.bottom <= box.bottom && parseFloat(text.style.fontSize) < 44; })()");
  EXPECT_EQ(fits, true);
}

// Opens both the program and board pages and collects at least six requests. Every request URL
// must start with the server's own http prefix and every websocket URL with its ws prefix, and no
// load may fail.
TEST_F(GraphicsInBrowser, TheBrowserAsksNothingOfAnyHostButTheServer) {
  pass_and_score("Doe, Jane");
  chromium->open(address());
  ASSERT_TRUE(painted_all());
  chromium->open(address("board"));
  ASSERT_TRUE(painted_all());
  const std::string http = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  const std::string ws = "ws://127.0.0.1:" + std::to_string(server->port()) + "/";
  const auto requests = chromium->events("Network.requestWillBeSent");
  EXPECT_GE(requests.size(), 6u);
  for (const Json& request : requests) {
    const std::string url = request["params"]["request"]["url"];
    // rfind starting at position 0 tests for a prefix.
    EXPECT_TRUE(url.rfind(http, 0) == 0) << url;
  }
  for (const Json& socket : chromium->events("Network.webSocketCreated")) {
    const std::string url = socket["params"]["url"];
    EXPECT_TRUE(url.rfind(ws, 0) == 0) << url;
  }
  EXPECT_TRUE(chromium->events("Network.loadingFailed").empty());
}

// The program page with every graphic on air, in each stock theme, against
// the pictures in docs/ (the fonts are shipped, so the rendering is stable):
// at most 1 % of the pixels may differ by more than a little.
// TAMSEL_UPDATE_GOLDEN=1 writes the pictures instead.
TEST_F(GraphicsInBrowser, EachThemeLooksAsItsPicture) {
  // A start list of three W3 skiers, their passes and scores, a lake name and an event id, so that
  // every graphic holds content.
  process(testing::action_message("start_list", testing::start_list("W3", {"Doe, Jane", "Roe, Ann", "Lund, Åsa"})));
  for (const char* name : {"Roe, Ann", "Lund, Åsa", "Doe, Jane"}) pass_and_score(name);
  feed->lake("Kolbreck Lake");
  overlay->send_text_to_obs("MessageEvent", "26U042", 36);
  const char* source = std::getenv("TAMSEL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const std::string theme : {"light", "dark"}) {
    server->on_air().set_theme(theme);
    chromium->open(address());
    ASSERT_TRUE(painted_all());
    // Waits until the theme stylesheet link points at this theme, the fonts have loaded and no
    // animation runs.
    ASSERT_TRUE(chromium->wait_for("document.getElementById('theme').getAttribute('href') === '/themes/" + theme +
                                   "/theme.css' && document.fonts.status === 'loaded' &&"
                                   " document.getAnimations().length === 0"));
    const std::string png = chromium->screenshot_png();
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    // Both images are converted to ARGB32 so that pixel() compares the same channel layout.
    shot = shot.convertToFormat(QImage::Format_ARGB32);
    const QString golden = QString::fromUtf8(source) + "/docs/graphics-" + QString::fromStdString(theme) + ".png";
    // With TAMSEL_UPDATE_GOLDEN set, the shot replaces the picture in docs and the comparison is
    // skipped.
    if (std::getenv("TAMSEL_UPDATE_GOLDEN") != nullptr) {
      ASSERT_TRUE(shot.save(golden, "PNG"));
      continue;
    }
    QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << golden.toStdString();
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(expected.size(), shot.size());
    // Counts the pixels whose largest single-channel difference, alpha included, exceeds 24.
    long differing = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb a = shot.pixel(x, y);
        const QRgb b = expected.pixel(x, y);
        const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        differing += most > 24;
      }
    }
    // For a 1920 by 1080 shot, this allows at most 20736 differing pixels.
    EXPECT_LE(differing, shot.width() * shot.height() / 100) << theme;
  }
}

}  // namespace
}  // namespace tamsel
