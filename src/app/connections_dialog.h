#pragma once
// The Connections dialog: where OBS, the scoring service, the voice and the
// sound output are set up from the window, each with a Test button whose
// answer stands in plain words below it. OK hands the changed settings
// objects and secrets on (they are written and taken into use by the
// caller); Cancel changes nothing. Values that cannot work (a port out of
// range, an empty host) are refused beside their field before anything is
// handed on. Every Test runs on a thread of its own, so the window never
// waits for a peer.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/connection_checks.h"
#include "app/program_secrets.h"
#include "core/json.h"
#include "core/program_settings.h"

namespace tamsel {

class AnswerView;

// What OK hands on: the keys the operator changed in each settings object,
// to be set in that object as the file holds it at OK (so every other key,
// changed meanwhile or not, stays as the file has it), and the secrets
// typed anew.
struct ConnectionsChange {
  std::vector<std::pair<std::string, Json>> sections;
  std::optional<std::string> obs_password;
  std::optional<std::string> speech_key;
  bool empty() const { return sections.empty() && !obs_password && !speech_key; }
};

class ConnectionsDialog final : public QDialog {
 public:
  // Writes and uses the change; returns why it could not, or nothing.
  using Apply = std::function<std::optional<std::string>(const ConnectionsChange& change)>;

  // `checks` must outlive every Test started from the dialog.
  ConnectionsDialog(const ProgramSettings& settings, const ProgramSecrets& secrets, const ConnectionChecks& checks,
                    Apply apply, QWidget* parent = nullptr);

  // The change that OK would hand on now.
  ConnectionsChange change() const;

  // For tests and screenshots: the controls by their object names
  // ("obsHost", "obsTest", "obsResult", ...).
  template <class Widget>
  Widget* control(const char* name) const {
    return findChild<Widget*>(QString::fromLatin1(name));
  }
  // The refusal shown beside `field`; empty when it is accepted.
  QString refusal_of(const QWidget* field) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Field {
    QWidget* widget;
    QLabel* refusal;
  };

  void build_obs(const ProgramSettings& settings, const ProgramSecrets& secrets);
  void build_scoring_service(const ProgramSettings& settings);
  void build_voice(const ProgramSettings& settings, const ProgramSecrets& secrets);
  void build_sound_output(const ProgramSettings& settings);

  QGroupBox* add_section(const QString& title);
  QLineEdit* add_line(QGroupBox* section, const char* name, const QString& label, const QString& value);
  QLineEdit* add_secret(QGroupBox* section, const char* name, const QString& label, const SecretKind& kind,
                        const Secret& secret);
  QComboBox* add_choice(QGroupBox* section, const char* name, const QString& label, const QStringList& choices,
                        const QString& value);
  QPushButton* add_test(QGroupBox* section, const char* name, std::function<void()> test);
  AnswerView* add_result(QGroupBox* section, const char* name);
  // The answer below a Test, by the object name of its text ("obsResult").
  AnswerView* answer(const char* name) const;

  // Checks the fields; each refusal is shown beside its field. True when all pass.
  bool validate();
  bool refuse(QWidget* field, const QString& why);
  std::optional<unsigned short> port_of(QLineEdit* field);
  bool scoring_service_edited() const;
  // Whether the engine or its fallback is an online voice, which needs a voice name.
  bool voice_used() const;

  void test_obs();
  void create_obs_inputs();
  void test_scoring_service();
  void test_voice();
  void test_sound();
  void list_sound_devices();
  void browse_ca_file();
  void accept_change();

  // When the fields of a Test are not all accepted, says so in its answer
  // `result` (the answer of an earlier Test would mislead); true then.
  bool not_tested(bool fields_accepted, const char* result);
  std::optional<ObsConnection> typed_obs_connection();
  SpeechSettings typed_speech_settings() const;

  // Runs `work` on a thread of its own with `button` disabled and `result`
  // saying so; the closure it returns runs on the window thread, unless the
  // dialog is gone by then.
  void in_background(QPushButton* button, AnswerView* result, std::function<std::function<void()>()> work);
  // The same for a check whose answer is the text of `result`.
  void answer_in_background(const char* button, const char* result, std::function<std::string()> check);

  const ConnectionChecks& checks_;
  Apply apply_;
  ProgramSettings settings_;
  std::vector<std::pair<QGroupBox*, QPushButton*>> tests_;
  std::vector<Field> fields_;
  // Each shown value as the dialog opened, to tell what the operator changed.
  std::vector<std::pair<QWidget*, QString>> initial_;
  std::vector<AnswerView*> answers_;
  AnswerView* apply_refusal_ = nullptr;
  QGridLayout* sections_ = nullptr;
};

// Shows the one Connections dialog: the open one is brought to the front,
// otherwise `make` builds it (closing deletes it). It is not modal, so the
// console behind it keeps working: a wrong sentence can still be skipped or
// the queue paused while the dialog is open.
void show_connections_dialog(QPointer<ConnectionsDialog>& shown, const std::function<ConnectionsDialog*()>& make);

}  // namespace tamsel
