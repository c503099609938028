#pragma once
// The graphics server's two kinds of client as a test drives them: one HTTP
// request written byte for byte (so a test can send a hostile one as it
// stands), and a page's state socket. Every wait is bounded by the suite's
// one limit, so a server that hangs fails the test instead of holding it.
#include <cstdint>
#include <memory>
#include <string>

#include "core/json.h"

namespace tamsel::testing {

struct GraphicsAnswer {
  int status = 0;
  std::string body;
  // The raw header block, for the tests of what must and must not be in it.
  std::string header;
  // The value of a header (names compared without case), or "".
  std::string field(const std::string& name) const;
};

// `request` sent whole to 127.0.0.1:`port`, and the answer read to its end.
GraphicsAnswer graphics_raw_request(unsigned short port, const std::string& request);

// A GET of `target` with the Host the server's own pages send.
GraphicsAnswer graphics_get(unsigned short port, const std::string& target);

// "127.0.0.1:4460": the Host and, after "http://", the Origin of its pages.
std::string graphics_host(unsigned short port);

class GraphicsTestPage {
 public:
  // Connects to the state socket as page `page`; throws when the server
  // refuses the handshake (its status stands in the message).
  GraphicsTestPage(unsigned short port, const std::string& page = "program", const std::string& origin = "",
                   const std::string& host = "");
  ~GraphicsTestPage();
  GraphicsTestPage(const GraphicsTestPage&) = delete;
  GraphicsTestPage& operator=(const GraphicsTestPage&) = delete;

  // The next message; throws when none comes in time or the socket closes.
  Json next();
  void send(const std::string& text);
  void ack(std::uint64_t number);
  // Reads until the server closes; the close code it gave (0 when the
  // connection ended without one).
  int wait_for_close();

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
};

}  // namespace tamsel::testing
