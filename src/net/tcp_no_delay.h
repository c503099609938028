#pragma once
// Every client connection of this system writes its requests in pieces (a
// WebSocket frame's fragments, an HTTP head and body, a command's lines) and
// then waits for the answer. With TCP's delayed sending the last small piece
// waits for the peer's delayed acknowledgement, some 40 ms on every large
// request; a connection made here sends each piece at once instead.
#include <boost/asio/ip/tcp.hpp>

namespace tamsel {

// Switches TCP's delayed sending off on a connected socket. A socket that
// refuses keeps working as it was, only slower: nothing is reported.
void send_without_delay(boost::asio::ip::tcp::socket& socket);

}  // namespace tamsel
