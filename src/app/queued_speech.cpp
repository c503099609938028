/*
 * Forwards each text to the speech pipeline's queue.
 */
#include "app/queued_speech.h"

#include "output/speech/speech_pipeline.h"

namespace tamsel {

void QueuedSpeech::speak_queued(const std::string& text) { pipeline_.speak_queued(text); }

}  // namespace tamsel
