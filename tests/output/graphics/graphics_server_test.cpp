// The graphics server over loopback, as browser sources and hostile clients
// meet it: a page gets the whole state first and numbered updates after, a
// restarted server is a new run, acknowledgements clear the console's
// "oldest unpainted" figure, a page that does not read costs only itself,
// and requests from outside the server's own pages get nothing.
#include "output/graphics/graphics_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "core/obs_input_names.h"
#include "output/graphics/graphics_feed.h"
#include "peers/graphics_test_page.h"
#include "support/case_name.h"
#include "support/event_wait.h"
#include "support/test_context.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::graphics_get;
using testing::graphics_host;
using testing::graphics_raw_request;
using testing::GraphicsTestPage;
using ::testing::HasSubstr;
using ::testing::Not;

// Creates any missing parent folders first; binary mode writes the content byte for byte on every
// platform.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A shipped folder with a page, an asset, a font and two stock themes, the
// working folder's own "dark" theme, and a settings file beside them that no
// request may reach.
struct GraphicsFixture : ::testing::Test {
  // The shipped folder is listed before the working folder's own themes folder in folders, and the
  // test at 623 shows that the own "dark" theme wins. The settings file lies outside both folders,
  // so its "secret" must never show up in an answer.
  GraphicsFixture() {
    const fs::path shipped = test.folder() / "shipped";
    write_file(shipped / "graphics.html", "<!doctype html><title>graphics</title>");
    write_file(shipped / "assets" / "graphics.js", "// page");
    write_file(shipped / "fonts" / "Sans.ttf", "font");
    write_file(shipped / "themes" / "light" / "theme.css", ":root{--ink:#000}");
    write_file(shipped / "themes" / "dark" / "theme.css", ":root{--ink:#fff}");
    write_file(test.folder() / OWN_THEMES_FOLDER / "dark" / "theme.css", ":root{--ink:#f00} /* own */");
    write_file(test.file("tamselSettings.json"), "{\"secret\": true}");
    folders = {shipped, test.folder() / OWN_THEMES_FOLDER};
  }

  // Port 0 lets the system choose a free port, which server->port() then reports. A failed start
  // is recorded by EXPECT_TRUE, but the server is still returned. Each report is pushed under
  // mutex because the test reads reports through last_report while the server may be adding to it.
  std::unique_ptr<GraphicsServer> start_server(GraphicsLimits limits = {}) {
    GraphicsSettings settings;
    settings.port = 0;
    auto server = std::make_unique<GraphicsServer>(settings, folders, test.context().log_line(), limits);
    server->set_report([this](const GraphicsPages& pages) {
      std::lock_guard lock(mutex);
      reports.push_back(pages);
    });
    std::string error;
    EXPECT_TRUE(server->start(error)) << error;
    return server;
  }

  // Returns a default GraphicsPages until the first report arrives.
  GraphicsPages last_report() {
    std::lock_guard lock(mutex);
    return reports.empty() ? GraphicsPages{} : reports.back();
  }

  // Reads the whole log file as it stands; tests call this inside eventually because lines may
  // appear later.
  std::string log() const {
    std::ifstream in(test.file("announcerLog.txt"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TestContext test;
  GraphicsFolders folders;
  std::mutex mutex;
  std::vector<GraphicsPages> reports;
};

// The skier is fed before the page connects, so the first message, the state, already shows it,
// while the board, never fed, is not visible. The next change arrives as an update in the same
// run, with the state's seq plus one.
TEST_F(GraphicsFixture, APageGetsTheWholeStateFirstThenNumberedUpdates) {
  auto server = start_server();
  GraphicsFeed feed(server->on_air());
  feed.obs_text(TEXT_SOURCE_MID, "Announced Skier: Jane Doe at 36mph 38Off");
  GraphicsTestPage page(server->port());
  const Json state = page.next();
  EXPECT_EQ(state["type"], "state");
  EXPECT_EQ(state["theme"], "light");
  EXPECT_EQ(state["graphics"]["skier"]["fields"]["text"], "Jane Doe at 36mph 38Off");
  EXPECT_TRUE(state["graphics"]["skier"]["visible"]);
  EXPECT_FALSE(state["graphics"]["board"]["visible"]);

  feed.obs_text(TEXT_SOURCE_BOT, "Posted Score: Jane Doe 45.5 (for a total score of: ) which is 1st place");
  const Json update = page.next();
  EXPECT_EQ(update["type"], "update");
  EXPECT_EQ(update["graphic"], "score");
  EXPECT_EQ(update["run"], state["run"]);
  EXPECT_EQ(update["seq"], state["seq"].get<int>() + 1);
}

// The first server is destroyed at the end of the block; the second one reports a different run. A
// second page that connects to it gets graphics equal to the first page's.
TEST_F(GraphicsFixture, ARestartedServerIsANewRunAndAReconnectedPageGetsTheStateAgain) {
  std::string first_run;
  {
    auto server = start_server();
    GraphicsTestPage page(server->port());
    first_run = page.next()["run"];
  }
  auto server = start_server();
  GraphicsFeed(server->on_air()).obs_text(TEXT_SOURCE_BOT, "Posted Score: Ann");
  GraphicsTestPage page(server->port());
  const Json state = page.next();
  EXPECT_NE(state["run"], first_run);
  EXPECT_EQ(state["graphics"]["score"]["fields"]["text"], "Ann");
  GraphicsTestPage reloaded(server->port());
  EXPECT_EQ(reloaded.next()["graphics"], state["graphics"]);
}

// The report shows oldest_unpainted from the moment a message is sent until the page acknowledges
// that message's seq. A non-numeric ack and a text that is not JSON are ignored, and the page
// stays connected, since 599 still sees one page. Closing the page brings the count back to 0 and
// writes the "lost" line to the log.
TEST_F(GraphicsFixture, TheReportCountsPagesAndWaitsForTheirAcknowledgements) {
  auto server = start_server();
  {
    GraphicsTestPage page(server->port(), "score");
    const Json state = page.next();
    ASSERT_TRUE(eventually([&] { return last_report().connected == 1 && last_report().oldest_unpainted; }));
    page.ack(state["seq"]);
    ASSERT_TRUE(eventually([&] { return !last_report().oldest_unpainted; }));
    // An acknowledgement of something never sent, and nonsense, change nothing.
    page.send("{\"ack\": \"all\"}");
    page.send("not json");
    GraphicsFeed(server->on_air()).obs_text(TEXT_SOURCE_BOT, "Posted Score: Ann");
    const Json update = page.next();
    ASSERT_TRUE(eventually([&] { return last_report().oldest_unpainted.has_value(); }));
    page.ack(update["seq"]);
    ASSERT_TRUE(eventually([&] { return last_report().connected == 1 && !last_report().oldest_unpainted; }));
  }
  ASSERT_TRUE(eventually([&] { return last_report().connected == 0; }));
  ASSERT_TRUE(eventually([&] { return log().find("Graphics page score lost") != std::string::npos; }));
  EXPECT_THAT(log(), HasSubstr("Graphics page score connected (127.0.0.1:"));
}

// About 2000 messages of some 4 KB each, roughly 8 MB, pile up for the stuck page. The reading
// page keeps calling next() inside eventually until it sees "last", so it may skip over
// intermediate skier texts.
TEST_F(GraphicsFixture, APageThatDoesNotReadHoldsUpNoOtherPage) {
  auto server = start_server();
  GraphicsTestPage stuck(server->port());
  GraphicsTestPage reading(server->port());
  reading.next();
  // Far more than the socket buffers hold for a page that never reads.
  GraphicsFeed feed(server->on_air());
  const std::string filler(4000, 'x');
  for (int i = 1; i <= 2000; ++i) feed.obs_text(TEXT_SOURCE_MID, "Announced Skier: " + std::to_string(i) + filler);
  feed.obs_text(TEXT_SOURCE_MID, "Announced Skier: last");
  Json last;
  ASSERT_TRUE(eventually([&] {
    last = reading.next();
    return last["fields"]["text"] == "last";
  }));
}

TEST_F(GraphicsFixture, FilesComeFromTheFixedFoldersWithAStrictPolicyAndNoCORS) {
  auto server = start_server();
  const auto page = graphics_get(server->port(), "/program");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!doctype html><title>graphics</title>");
  EXPECT_EQ(page.field("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.field("Content-Security-Policy"),
            "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
            "connect-src ws://" +
                graphics_host(server->port()) + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  EXPECT_EQ(page.field("X-Content-Type-Options"), "nosniff");
  EXPECT_THAT(page.header, Not(HasSubstr("Access-Control")));
  EXPECT_EQ(graphics_get(server->port(), "/assets/graphics.js").body, "// page");
  EXPECT_EQ(graphics_get(server->port(), "/themes/light/theme.css").body, ":root{--ink:#000}");
  // The working folder's own theme wins over the stock one of its name.
  EXPECT_EQ(graphics_get(server->port(), "/themes/dark/theme.css").body, ":root{--ink:#f00} /* own */");
  // A theme that exists in neither folder, and a theme folder asked for without a file, both get
  // 404.
  EXPECT_EQ(graphics_get(server->port(), "/themes/none/theme.css").status, 404);
  EXPECT_EQ(graphics_get(server->port(), "/themes/dark").status, 404);
}

// A hostile request is sent exactly as written, as raw bytes, and must get the status in this row.
struct HostileRow {
  std::string name;
  // With {host} for the server's own Host.
  std::string request;
  int status;
};

class HostileGraphicsRequests : public GraphicsFixture, public ::testing::WithParamInterface<HostileRow> {};

// Each "{host}" is replaced in turn, and 6 is the length of "{host}"; the answer may neither leak
// the settings file's "secret" nor carry any Access-Control header.
TEST_P(HostileGraphicsRequests, GetNothingButARefusal) {
  auto server = start_server();
  std::string request = GetParam().request;
  const std::string host = graphics_host(server->port());
  for (auto at = request.find("{host}"); at != std::string::npos; at = request.find("{host}")) {
    request.replace(at, 6, host);
  }
  const auto answer = graphics_raw_request(server->port(), request);
  EXPECT_EQ(answer.status, GetParam().status) << answer.header;
  EXPECT_THAT(answer.body, Not(HasSubstr("secret")));
  EXPECT_THAT(answer.header, Not(HasSubstr("Access-Control")));
}

// The headers of a WebSocket upgrade request with a fixed key, added to the /state rows that try
// to open the state socket.
const std::string kUpgrade =
    "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

// Wrong or missing Host gives 421, even on an upgrade (rebound_socket), so Host is checked before
// Origin. A missing or foreign Origin on the socket gives 403, a /state request without an upgrade
// 426, and methods other than GET 405. Traversal gives 404, and a 20000-byte header or bytes that
// are not an HTTP request give 400.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileGraphicsRequests,
    ::testing::Values(
        HostileRow{"traversal", "GET /assets/../../tamselSettings.json HTTP/1.1\r\nHost: {host}\r\n\r\n", 404},
        HostileRow{"encoded_traversal",
                   "GET /assets/%2e%2e/%2e%2e/tamselSettings.json HTTP/1.1\r\nHost: {host}\r\n\r\n", 404},
        HostileRow{"theme_traversal", "GET /themes/..%2f..%2f/tamselSettings.json HTTP/1.1\r\nHost: {host}\r\n\r\n",
                   404},
        HostileRow{"foreign_host", "GET /program HTTP/1.1\r\nHost: attacker.example:4460\r\n\r\n", 421},
        HostileRow{"no_host", "GET /program HTTP/1.1\r\n\r\n", 421},
        HostileRow{"post", "POST /program HTTP/1.1\r\nHost: {host}\r\nContent-Length: 0\r\n\r\n", 405},
        HostileRow{"options_preflight",
                   "OPTIONS /state HTTP/1.1\r\nHost: {host}\r\nOrigin: http://attacker.example\r\n"
                   "Access-Control-Request-Method: GET\r\n\r\n",
                   405},
        HostileRow{"foreign_origin",
                   "GET /state HTTP/1.1\r\nHost: {host}\r\nOrigin: http://attacker.example\r\n" + kUpgrade + "\r\n",
                   403},
        HostileRow{"no_origin", "GET /state HTTP/1.1\r\nHost: {host}\r\n" + kUpgrade + "\r\n", 403},
        HostileRow{"rebound_socket",
                   "GET /state HTTP/1.1\r\nHost: attacker.example:4460\r\nOrigin: http://attacker.example:4460\r\n" +
                       kUpgrade + "\r\n",
                   421},
        HostileRow{"state_without_upgrade", "GET /state HTTP/1.1\r\nHost: {host}\r\n\r\n", 426},
        HostileRow{"giant_header",
                   "GET /program HTTP/1.1\r\nHost: {host}\r\nX-Fill: " + std::string(20000, 'a') + "\r\n\r\n", 400},
        HostileRow{"not_http", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400}),
    testing::CaseName());

// One byte over frame_bytes closes that page with 1009, the WebSocket code for a message too big.
// Twenty-five acks against a limit of 20 per second close it with 1008, the policy-violation code.
// The calm page is still served afterwards.
TEST_F(GraphicsFixture, AnOversizedFrameOrAFloodOfMessagesEndsThatPageAlone) {
  GraphicsLimits limits;
  limits.messages_per_second = 20;
  auto server = start_server(limits);
  GraphicsTestPage calm(server->port());
  calm.next();
  {
    GraphicsTestPage big(server->port());
    big.next();
    big.send(std::string(limits.frame_bytes + 1, 'x'));
    EXPECT_EQ(big.wait_for_close(), 1009);
  }
  {
    GraphicsTestPage flood(server->port());
    flood.next();
    for (int i = 0; i < limits.messages_per_second + 5; ++i) flood.ack(0);
    EXPECT_EQ(flood.wait_for_close(), 1008);
  }
  GraphicsFeed(server->on_air()).obs_text(TEXT_SOURCE_BOT, "Posted Score: Ann");
  EXPECT_EQ(calm.next()["fields"]["text"], "Ann");
}

// With three pages open, a fourth connection attempt throws. Once one page is closed, eventually
// retries until a new page connects and gets the state, because the server may notice the close
// only after some delay; the refusal is also written to the log.
TEST_F(GraphicsFixture, ConnectionsBeyondTheLimitAreRefusedUntilOneCloses) {
  GraphicsLimits limits;
  limits.connections = 3;
  auto server = start_server(limits);
  std::vector<std::unique_ptr<GraphicsTestPage>> pages;
  for (std::size_t i = 0; i < limits.connections; ++i) {
    pages.push_back(std::make_unique<GraphicsTestPage>(server->port()));
    pages.back()->next();
  }
  EXPECT_ANY_THROW(GraphicsTestPage one_more(server->port()));
  pages.pop_back();
  ASSERT_TRUE(eventually([&] {
    try {
      GraphicsTestPage again(server->port());
      return again.next()["type"] == "state";
    } catch (const std::exception&) {
      return false;
    }
  }));
  EXPECT_THAT(log(), HasSubstr("Graphics server refuses connections: 3 are open already"));
}

// Binding a port that is already taken is reported as false with an error message from start,
// rather than as an exception.
TEST_F(GraphicsFixture, APortTakenAlreadyIsSaidNotThrown) {
  auto server = start_server();
  GraphicsSettings settings;
  settings.port = server->port();
  GraphicsServer second(settings, folders, test.context().log_line());
  std::string error;
  EXPECT_FALSE(second.start(error));
  EXPECT_THAT(error, HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(server->port())));
}

}  // namespace
}  // namespace tamsel
