/*
 * Reads and writes secrets under one service name, each answer handed to `done`. With QtKeychain,
 * each call starts a job that deletes itself and answers once: with its own outcome, or as
 * unavailable when the time limit passes first. Without it, the platform functions answer before
 * `read` or `write` returns.
 */
#include "app/credential_store.h"

#include <QTimer>

#include <memory>

#ifdef TAMSEL_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace tamsel {

CredentialStore::CredentialStore(QString service, std::chrono::milliseconds limit)
    : service_(std::move(service)), limit_(limit) {}

#ifdef TAMSEL_QTKEYCHAIN

namespace {

// No error gives found with `value`, a missing entry gives not_found, and any other error gives
// unavailable with the store's message.
StoreAnswer answer_of(const QKeychain::Job& job, std::string value) {
  switch (job.error()) {
    case QKeychain::NoError:
      return {StoreAnswer::Kind::found, std::move(value), ""};
    case QKeychain::EntryNotFound:
      return {StoreAnswer::Kind::not_found, "", ""};
    default:
      return {StoreAnswer::Kind::unavailable, "", job.errorString().toStdString()};
  }
}

// Runs `job` and hands its answer to `done` once: when it finishes, or as
// unavailable when `limit` passes first (a store that hangs).
void run_job(QKeychain::Job* job, std::chrono::milliseconds limit, const CredentialStore::Done& done,
             std::function<StoreAnswer(const QKeychain::Job&)> read_answer) {
  // Shared by both handlers, so whichever fires second sees true and returns: the first answer
  // wins, and a late finish after a timeout is dropped.
  auto answered = std::make_shared<bool>(false);
  // Parented to the job, so it is deleted together with the job.
  auto* timer = new QTimer(job);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, job, [answered, done, limit] {
    if (std::exchange(*answered, true)) return;
    // Whole seconds, truncated: a limit of 2500 ms reads "2 s", and 800 ms reads "0 s".
    done({StoreAnswer::Kind::unavailable, "",
          "the credential store gave no answer within " + std::to_string(limit.count() / 1000) + " s"});
  });
  QObject::connect(job, &QKeychain::Job::finished, job, [answered, done, read_answer](QKeychain::Job* finished) {
    if (std::exchange(*answered, true)) return;
    done(read_answer(*finished));
  });
  job->setAutoDelete(true);
  timer->start(limit);
  job->start();
}

}  // namespace

void CredentialStore::read(const std::string& key, Done done) const {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setKey(QString::fromStdString(key));
  run_job(job, limit_, done, [](const QKeychain::Job& finished) {
    // The cast holds because `read` only hands this lambda its ReadPasswordJob.
    const auto& reader = static_cast<const QKeychain::ReadPasswordJob&>(finished);
    return answer_of(finished, reader.textData().toStdString());
  });
}

void CredentialStore::write(const std::string& key, const std::string& value, Done done) const {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setKey(QString::fromStdString(key));
  job->setTextData(QString::fromStdString(value));
  // A write has no value to report, so success comes back as found with an empty value.
  run_job(job, limit_, done, [](const QKeychain::Job& finished) { return answer_of(finished, ""); });
}

#else

// A build without QtKeychain asks the platform's store itself.
void CredentialStore::read(const std::string& key, Done done) const {
  // Here `done` runs before `read` returns.
  done(read_platform_credential(service_.toStdString(), key));
}

void CredentialStore::write(const std::string& key, const std::string& value, Done done) const {
  done(write_platform_credential(service_.toStdString(), key, value));
}

#endif

}  // namespace tamsel
