/*
 * Hands audio to a caller's write function chunk by chunk, sleeping before each chunk and stamping
 * each one under a mutex, so sent() can be read from another thread mid-send; a cut closes the TCP
 * socket beneath the TLS stream.
 */
#include "peers/fake_paced_audio.h"

#include <algorithm>
#include <thread>

#include "support/event_wait.h"

namespace tamsel::testing {

bool PacedAudio::send(std::string_view audio, std::size_t unpaced_bytes, TlsSocket& tls,
                      const std::function<void(std::string_view)>& write) {
  {
    const std::lock_guard lock(mutex_);
    sent_.clear();
  }
  // Rounded up: 2500 bytes in 3 chunks go out as 834, 834 and 832. The floor of 1 stops a zero
  // unpaced size from never advancing the loop.
  const std::size_t chunk =
      pacing_.chunks > 0 ? (audio.size() + pacing_.chunks - 1) / pacing_.chunks : std::max<std::size_t>(unpaced_bytes, 1);
  int sent = 0;
  for (std::size_t at = 0; at < audio.size(); at += chunk) {
    // Checked before each chunk, so 0 cuts before any audio, and empty audio is never cut.
    if (sent == pacing_.cut_after) {
      boost::system::error_code ignored;
      tls.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
      tls.next_layer().close(ignored);
      return false;
    }
    if (sent == 1 && pacing_.rest_waits_for) eventually(pacing_.rest_waits_for);
    std::this_thread::sleep_for(pacing_.interval);
    write(audio.substr(at, chunk));
    ++sent;
    const std::lock_guard lock(mutex_);
    sent_.push_back(Clock::now());
  }
  return true;
}

std::vector<PacedAudio::Clock::time_point> PacedAudio::sent() const {
  const std::lock_guard lock(mutex_);
  return sent_;
}

}  // namespace tamsel::testing
