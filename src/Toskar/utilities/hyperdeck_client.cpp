#include "Toskar/utilities/hyperdeck_client.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

#include "Toskar/utilities/hyperdeck_scan.h"
#include "core/json.h"
#include "core/render.h"
#include "core/text.h"
#include "core/utf8.h"

namespace tamsel {

namespace {

constexpr std::size_t READ_SIZE = 1024;
constexpr std::string_view HYPERDECK_HANDSHAKE = "protocol version: 1.18\n";

// Commands whose reply is taken from a single read (the whole command text must match).
constexpr std::array<std::string_view, 11> short_commands = {
    "ping", "quit", "record", "play", "stop", "device info", "clips count", "clips get", "clip info", "remote",
    "configuration"};

// A command of short_commands, or any command beginning with "record".
bool takes_single_read(std::string_view bm_command) {
  return bm_command.starts_with("record") ||
         std::find(short_commands.begin(), short_commands.end(), bm_command) != short_commands.end();
}

// A multi-line reply is complete once it ends with an empty line.
bool ends_multi_line_reply(std::string_view reply) { return reply.ends_with("\r\n\r\n"); }

// Where the trailing incomplete sequence of `bytes` starts, or bytes.size() when there is none.
std::size_t incomplete_tail(std::string_view bytes) {
  const std::size_t look_back = bytes.size() < 3 ? bytes.size() : 3;
  for (std::size_t back = 1; back <= look_back; ++back) {
    const char byte = bytes[bytes.size() - back];
    if (is_utf8_continuation(byte)) continue;
    const std::size_t length = utf8_sequence_length(byte);
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// Turns the byte blocks of one connection into UTF-8 text. A character whose
// bytes are split between two reads is held back until its last byte comes,
// so a reply is never rejected just because of where a read ended.
class ReplyDecoder {
 public:
  // The complete characters that `block` finishes; throws HyperDeckError on
  // bytes that are not UTF-8.
  std::string decode(std::string_view block) {
    std::string bytes = pending_ + std::string(block);
    const std::size_t cut = incomplete_tail(bytes);
    pending_ = bytes.substr(cut);
    bytes.resize(cut);
    if (find_invalid_utf8(bytes) != std::string::npos) throw HyperDeckError("The reply is not UTF-8 text");
    return bytes;
  }

  // Throws HyperDeckError when the last block stopped inside a character.
  void finish() const {
    if (!pending_.empty()) throw HyperDeckError("The reply ends inside a UTF-8 character");
  }

 private:
  std::string pending_;
};

// The text form of a duration in seconds: 3.0, 0.25.
std::string seconds_text(std::chrono::milliseconds duration) {
  return text_form(Json(std::chrono::duration<double>(duration).count()));
}

void pause(std::chrono::milliseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

// The device's answer to the handshake: a single read.
void read_protocol_response(HyperDeckLink& link, ReplyDecoder& decoder, const std::string& host,
                            const HyperDeckContext& context) {
  const std::optional<std::string> block = link.read_some(READ_SIZE, context.timings.reply_idle);
  if (!block) {
    context.console_line("No protocol response from " + host + " within " + seconds_text(context.timings.reply_idle) +
                         " seconds");
    return;
  }
  context.console_line("Protocol Response: " + trim_white_space(decoder.decode(*block)));
}

std::string read_reply(HyperDeckLink& link, ReplyDecoder& decoder, const std::string& bm_command,
                       const std::string& host, const HyperDeckContext& context) {
  const bool single_read = takes_single_read(bm_command);
  std::string reply;
  for (;;) {
    const std::optional<std::string> block = link.read_some(READ_SIZE, context.timings.reply_idle);
    if (!block) {
      context.console_line("Reply from " + host + " timed out after " + seconds_text(context.timings.reply_idle) +
                           " seconds without new bytes; returning what came");
      break;
    }
    if (block->empty()) break;
    reply += decoder.decode(*block);
    if (single_read || ends_multi_line_reply(reply)) break;
  }
  decoder.finish();
  return reply;
}

}  // namespace

std::string send_command(const std::string& bm_command, bool onNetwork, const std::optional<std::string>& host2,
                         unsigned short port, const HyperDeckContext& context) {
  const Json address = host2 ? Json(*host2) : Json(nullptr);
  context.console_line(bm_command + " " + text_form(Json(onNetwork)) + " " + text_form(address));
  if (!onNetwork) return "theoretical response from " + bm_command;

  const std::string host = host2.value_or(DEFAULT_HYPERDECK_ADDRESS);
  const HyperDeckTimings& timings = context.timings;
  std::string reply;
  {
    const std::unique_ptr<HyperDeckLink> link = context.connector_to_use().connect(host, port, timings.connect);
    ReplyDecoder decoder;
    pause(timings.before_handshake);
    link->send(HYPERDECK_HANDSHAKE);
    pause(timings.after_handshake);
    read_protocol_response(*link, decoder, host, context);
    pause(timings.after_protocol_response);
    link->send(bm_command + "\n");
    reply = read_reply(*link, decoder, bm_command, host, context);
  }
  context.console_line("Response: " + reply + " L:(" + std::to_string(character_count(reply)) + ") ");
  return reply;
}

void recording_timeout(const std::string& bm_ip, const LogOperation& log_message, unsigned short port,
                       const HyperDeckContext& context) {
  if (scan_port_9993(bm_ip, bm_ip, port, 1.0, context).empty()) {
    if (log_message) {
      log_message("Timeout: No response from " + bm_ip + " on port " + std::to_string(port) +
                  ", skipping stop command");
    }
    return;
  }
  const std::string response = send_command("stop", true, bm_ip, port, context);
  if (log_message) log_message("Acting on timeout for " + bm_ip + ", got response " + response);
}

}  // namespace tamsel
