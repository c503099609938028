#pragma once
// One HTTP connection to the graphics server: GET (or HEAD) of a page, an
// asset, a font or a theme's file, and the upgrade of the state address to
// a page's WebSocket. Every answer carries a strict content-security policy
// (nothing from outside the server, no inline script) and no CORS header;
// a request that names another host, another origin or anything outside
// the fixed folders gets a short refusal. Server thread only.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>

#include "output/graphics/graphics_hub.h"

namespace tamsel {

class GraphicsHttpSession : public std::enable_shared_from_this<GraphicsHttpSession> {
 public:
  GraphicsHttpSession(boost::beast::tcp_stream stream, GraphicsHub& hub, GraphicsConnectionSlot slot);
  void start();

 private:
  void read();
  void received(boost::beast::error_code error);
  void answer(boost::beast::http::status status, std::string body, const std::string& content_type, bool keep_alive);
  void answered(boost::beast::error_code error, bool keep_alive);

  boost::beast::tcp_stream stream_;
  GraphicsHub& hub_;
  std::optional<GraphicsConnectionSlot> slot_;
  std::string peer_;
  // The Host the page was loaded from, once a request named it: its socket's address.
  std::string policy_host_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
};

}  // namespace tamsel
