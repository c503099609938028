#include "Toskar/utilities/hyperdeck_client.h"

#include <thread>

#include "Toskar/utilities/hyperdeck_reply_decoder.h"
#include "core/json.h"
#include "core/render.h"
#include "core/text.h"

namespace tamsel {

namespace {

constexpr std::size_t READ_SIZE = 1024;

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

}  // namespace tamsel
