/*
 * Sends one text to the cloud speech service and streams the MP3 reply into a SoundSink.
 * cloud_endpoint picks the URL, cloud_ssml builds the body, and speak_into posts them over HTTPS.
 * It turns transport failures, non-200 statuses and an empty reply into runtime_error messages
 * that name the service, never the key.
 */
#include "output/speech/voice_cloud.h"

#include <algorithm>

#include "core/render.h"
#include "output/speech/voice_ssml.h"
#include "output/speech/voice_tls_transport.h"

namespace tamsel {

namespace {

constexpr const char* CLOUD_SERVICE = "the cloud speech service";
constexpr const char* USER_AGENT = "tamsel";

bool is_region_name(const std::string& region) {
  // Only ASCII letters and digits pass, so a region holding a dot, slash or colon is refused and
  // cannot change the host.
  return !region.empty() && std::all_of(region.begin(), region.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string status_description(const HttpsReply& reply) {
  const std::string status = "(HTTP " + text_form(Json(reply.status)) + ")";
  // 401 and 403 share one message; any other status, such as 500, quotes the reply's reason.
  switch (reply.status) {
    case 401:
    case 403:
      return std::string(CLOUD_SERVICE) + " refused the key or region " + status;
    case 429:
      return std::string(CLOUD_SERVICE) + " says its rate or quota was exceeded " + status;
    default:
      return std::string(CLOUD_SERVICE) + " answered " + quoted_form(reply.reason) + " " + status;
  }
}

}  // namespace

std::string cloud_endpoint(const CloudVoiceSettings& settings) {
  if (!settings.endpoint.empty()) return settings.endpoint;
  if (settings.region.empty()) throw std::runtime_error("no region for the cloud speech service in the speech settings");
  if (!is_region_name(settings.region))
    throw std::runtime_error("the cloud speech region " + quoted_form(settings.region) + " is not a region name");
  std::string endpoint = CLOUD_ENDPOINT;
  const std::string placeholder = "{region}";
  // Example: region "westeurope" replaces the "{region}" in CLOUD_ENDPOINT.
  return endpoint.replace(endpoint.find(placeholder), placeholder.size(), settings.region);
}

std::string cloud_ssml(const std::string& text, const std::string& voice) {
  // The voice and its locale are escaped for the quoted attributes, and the text goes through
  // ssml_text.
  const std::string locale = xml_escape(voice_locale(voice));
  return "<speak version='1.0' xml:lang='" + locale + "'><voice xml:lang='" + locale + "' name='" +
         xml_escape(voice) + "'>" + ssml_text(text) + "</voice></speak>";
}

void CloudVoiceEngine::speak_into(const std::string& text, const std::string& voice, SoundSink& sound) {
  // Checked before any connection is opened.
  if (settings_.key.empty())
    throw std::runtime_error(std::string(CLOUD_SERVICE) + " needs its key in " + SPEECH_KEY_VARIABLE);
  const ServiceAddress address = parse_service_address(cloud_endpoint(settings_), "https");
  const HeaderList headers = {
      {"Ocp-Apim-Subscription-Key", settings_.key},
      {"Content-Type", "application/ssml+xml"},
      {"X-Microsoft-OutputFormat", MP3_OUTPUT_FORMAT},
      {"User-Agent", USER_AGENT},
  };
  HttpsReply reply;
  std::size_t received = 0;
  try {
    // Each piece of audio goes to the sink as it arrives, before the reply ends; received counts
    // its bytes for the empty-reply check below.
    reply = https_post(address, settings_.limits, headers, cloud_ssml(text, voice), [&](std::string_view audio) {
      received += audio.size();
      sound.mp3(audio);
    });
  } catch (const VoiceTransportFailure& failure) {
    throw service_failure(CLOUD_SERVICE, failure);
  }
  if (reply.status != 200) throw std::runtime_error(status_description(reply));
  // A 200 reply with no audio bytes still fails.
  if (received == 0) throw std::runtime_error(std::string("no audio received from ") + CLOUD_SERVICE);
}

}  // namespace tamsel
