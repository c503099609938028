// Which requests the graphics server answers: targets as a table of the
// pages' own addresses and of hostile ones (traversal in every encoding the
// browsers and tools send), the Host and Origin a page of the server sends
// against those of another site.
#include "output/graphics/graphics_request_check.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tamsel {
namespace {

using Kind = GraphicsTarget::Kind;

// A row of the target table: name becomes the test's name, and answered is whether graphics_target
// should return a value at all. The defaults of kind, target_name and file only matter for rows
// that are answered.
struct TargetRow {
  std::string name;
  std::string target;
  bool answered;
  Kind kind = Kind::page;
  std::string target_name = {};
  std::string file = {};
};

// One test instance for each TargetRow of the table below.
class GraphicsTargets : public ::testing::TestWithParam<TargetRow> {};

// For an answered target, kind, name and file must all match the row. For example
// "/themes/dark/logos/lake.png" gives kind theme_file, name "dark" and file "logos/lake.png",
// while "/state?page=score" gives kind state and name "score".
TEST_P(GraphicsTargets, AreAnsweredOnlyInsideTheFixedFolders) {
  const TargetRow& row = GetParam();
  const auto target = graphics_target(row.target);
  ASSERT_EQ(target.has_value(), row.answered) << row.target;
  if (!target) return;
  EXPECT_EQ(target->kind, row.kind);
  EXPECT_EQ(target->name, row.target_name);
  EXPECT_EQ(target->file, row.file);
}

// The rows refuse every "..", "." or empty segment, whether it is raw or written as %2e, %2f, a
// double-percent form or an overlong UTF-8 form. They also refuse backslashes, an embedded NUL
// (the length 24 keeps the bytes after it), hidden files, a path ending in a folder, absolute-form
// targets, and a theme file three folders deep although "logos/lake.png" two deep is answered. Any
// query is refused except page= on /state.
INSTANTIATE_TEST_SUITE_P(
    Table, GraphicsTargets,
    ::testing::Values(
        TargetRow{"program", "/program", true, Kind::page, "program"},
        TargetRow{"one_graphic", "/board", true, Kind::page, "board"},
        TargetRow{"asset", "/assets/graphics.js", true, Kind::asset, "graphics.js"},
        TargetRow{"font", "/fonts/DejaVuSans.ttf", true, Kind::font, "DejaVuSans.ttf"},
        TargetRow{"theme_sheet", "/themes/dark/theme.css", true, Kind::theme_file, "dark", "theme.css"},
        TargetRow{"theme_logo", "/themes/dark/logos/lake.png", true, Kind::theme_file, "dark", "logos/lake.png"},
        TargetRow{"state", "/state", true, Kind::state, ""},
        TargetRow{"state_of_a_page", "/state?page=score", true, Kind::state, "score"}, TargetRow{"root", "/", false},
        TargetRow{"unknown_page", "/admin", false}, TargetRow{"dot_dot", "/assets/../../tamselSettings.json", false},
        TargetRow{"dot_dot_in_theme", "/themes/../graphics.html", false},
        TargetRow{"dot_segment", "/assets/./graphics.js", false},
        TargetRow{"percent_dot_dot", "/assets/%2e%2e/%2e%2e/tamselSettings.json", false},
        TargetRow{"percent_slash", "/assets/..%2f..%2ftamselSettings.json", false},
        TargetRow{"double_percent", "/assets/%252e%252e/tamselSettings.json", false},
        TargetRow{"overlong_utf8", "/assets/%c0%ae%c0%ae/tamselSettings.json", false},
        TargetRow{"raw_overlong_utf8", "/assets/\xc0\xae\xc0\xae/tamselSettings.json", false},
        TargetRow{"backslash", "/assets/..\\..\\tamselSettings.json", false},
        TargetRow{"nul", std::string("/assets/graphics.js\0.png", 24), false},
        TargetRow{"hidden_file", "/themes/dark/.htpasswd", false},
        TargetRow{"empty_segment", "/assets//graphics.js", false}, TargetRow{"folder_itself", "/themes/dark/", false},
        TargetRow{"absolute_form", "http://127.0.0.1:4460/program", false},
        TargetRow{"absolute_path_inside", "/assets/C:/Windows/win.ini", false},
        TargetRow{"too_deep", "/themes/dark/a/b/c.css", false},
        TargetRow{"query_on_a_page", "/program?x=<script>", false},
        TargetRow{"unknown_query_on_state", "/state?page=../program", false},
        TargetRow{"giant_name", "/assets/" + std::string(5000, 'a') + ".js", false}),
    testing::CaseName());

// A Host header is accepted only when it matches one of the accepted names together with the exact
// port. "localhost" is matched without regard to case, and "[::1]" is accepted as well; a trailing
// space, a missing port, or the right host and port followed by a longer name are all refused.
TEST(GraphicsHosts, OnlyTheServersOwnNamesAreAccepted) {
  const auto accepted = accepted_hosts("127.0.0.1", 4460);
  for (const char* own : {"127.0.0.1:4460", "localhost:4460", "LOCALHOST:4460", "[::1]:4460"}) {
    EXPECT_TRUE(host_allowed(own, accepted)) << own;
  }
  // A rebinding site's name resolving to 127.0.0.1, another port, no port, none at all.
  for (const char* foreign : {"attacker.example:4460", "127.0.0.1:4461", "127.0.0.1", "", "127.0.0.1:4460 ",
                              "127.0.0.1:4460.attacker.example"}) {
    EXPECT_FALSE(host_allowed(foreign, accepted)) << foreign;
  }
}

// Bound to an address that is not loopback, the server accepts only that address as its host, and
// "localhost" is refused.
TEST(GraphicsHosts, AnAddressOnTheNetworkIsItsOwnName) {
  const auto accepted = accepted_hosts("192.0.2.7", 4460);
  EXPECT_TRUE(host_allowed("192.0.2.7:4460", accepted));
  EXPECT_FALSE(host_allowed("localhost:4460", accepted));
}

TEST(GraphicsOrigins, OnlyTheServersOwnPagesMayOpenTheStateSocket) {
  const auto accepted = accepted_hosts("127.0.0.1", 4460);
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:4460", accepted));
  EXPECT_TRUE(origin_allowed("http://localhost:4460", accepted));
  for (const char* foreign : {"http://attacker.example", "https://127.0.0.1:4460", "null", "", "file://",
                              "http://127.0.0.1:4460/", "http://127.0.0.1:4460.attacker.example"}) {
    EXPECT_FALSE(origin_allowed(foreign, accepted)) << foreign;
  }
}

// graphics_content_type returns a type only for the listed kinds of file: "css" with no dot and
// ".css" with nothing before the dot get none, just like .svg, .json and .sh.
TEST(GraphicsContentTypes, OnlyTheKindsOfFileThePagesUse) {
  EXPECT_EQ(graphics_content_type("theme.css"), "text/css; charset=utf-8");
  EXPECT_EQ(graphics_content_type("DejaVuSans.ttf"), "font/ttf");
  // An SVG can carry script; a settings or cache file is nothing a page needs.
  for (const char* other : {"logo.svg", "tamselSettings.json", "run.sh", "css", ".css"}) {
    EXPECT_FALSE(graphics_content_type(other)) << other;
  }
}

}  // namespace
}  // namespace tamsel
