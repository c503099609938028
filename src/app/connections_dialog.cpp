/*
 * Builds and runs the Connections dialog: four group boxes of fields for OBS, the scoring service,
 * the voice and the sound output, each with a Test whose check runs on a background thread and
 * whose answer is shown below it. Every field is registered with a hidden refusal label beside it.
 * The constructor records each child widget's shown text last, so validate and change can tell
 * edited fields from untouched ones. On OK, validate marks bad values, change turns only the
 * edited fields into per-section key edits and secrets, and the Apply callback writes them; a
 * refusal keeps the dialog open.
 */
#include "app/connections_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <limits>
#include <thread>

#include "app/answer_view.h"
#include "core/named_thread.h"
#include "core/render.h"
#include "core/text.h"
#include "intake/socketio_endpoint.h"
#include "output/obs/obs_protocol.h"
#include "output/speech/audio_player.h"

namespace tamsel {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The most of a name or version from a peer that the dialog shows; a real
// one is far shorter.
constexpr std::size_t kMostNameCharacters = 200;

// A name or version that a peer supplied, cut as the panels cut long texts.
QString peer_name(const std::string& text) { return q(cut_for_display(text, kMostNameCharacters)); }

// Field text without surrounding white space, so a field of only spaces counts as empty for the
// host and voice checks.
std::string typed(const QLineEdit* field) { return trim_white_space(field->text().toStdString()); }

// The text compared against the snapshot taken at construction. A check box reads as "true" or
// "false", the same strings change() turns back into a flag. Any other widget, buttons included,
// reads as empty, so it never counts as edited.
QString shown_text(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text();
  if (const auto* choice = qobject_cast<const QComboBox*>(widget)) return choice->currentText();
  if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
    return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
  }
  return {};
}

// The section's value under `key` as the dialog shows it: text as it is, a
// number in its text form, anything else (missing included) as `fallback`.
QString shown_setting(const SettingsSection& section, const char* key, const std::string& fallback) {
  // Example: a port stored as the number 443 shows "443", while a stored boolean or a missing key
  // shows the fallback.
  const auto found = section.values.find(key);
  if (found == section.values.end()) return q(fallback);
  if (found->is_string()) return q(found->get<std::string>());
  if (found->is_number()) return q(text_form(*found));
  return q(fallback);
}

// `section` as read, with `key` set to `value`; a nested object is given by `path`.
void set_key(Json& section, std::initializer_list<const char*> path, Json value) {
  // Walks every name of `path` but the last, creating or replacing any non-object on the way. With
  // path {"cloud", "region"} and a section whose "cloud" is a string, that string becomes an empty
  // object before "region" is set in it.
  Json* object = &section;
  const char* last = *(path.end() - 1);
  for (auto step = path.begin(); step + 1 != path.end(); ++step) {
    Json& inner = (*object)[*step];
    if (!inner.is_object()) inner = Json::object();
    object = &inner;
  }
  (*object)[last] = std::move(value);
}

QString joined_names(const std::vector<std::string>& names) {
  QStringList shown;
  for (const std::string& name : names) shown << q(name);
  return shown.join(", ");
}

// Gives one line for the peer's versions, one per overlay input by its finding, then advice. The
// all-present line appears only when nothing is missing, of another kind or off the program scene,
// and each kind of problem adds its own line.
QString obs_summary(const ObsSceneCheck& check) {
  QStringList lines;
  lines << QStringLiteral("OBS %1 (obs-websocket %2, %3) answers.")
               .arg(peer_name(check.obs_version), peer_name(check.websocket_version), peer_name(check.platform));
  QStringList other;
  for (const OverlayInputCheck& input : check.inputs) {
    const QString kind = input.text ? QStringLiteral("text input") : QStringLiteral("colour source");
    switch (input.finding) {
      case InputFinding::present:
        lines << QStringLiteral("%1: present, a %2%3")
                     .arg(q(input.name), kind,
                          input.on_program ? QString() : QStringLiteral(", not in the program scene"));
        break;
      case InputFinding::missing:
        lines << QStringLiteral("%1: missing").arg(q(input.name));
        break;
      case InputFinding::other_kind:
        lines << QStringLiteral("%1: of another kind (%2), not a %3; left as it is")
                     .arg(q(input.name), peer_name(input.kind), kind);
        // Collected for the rename advice below; a non-empty list also keeps the all-present line
        // away even when nothing is missing.
        other << q(input.name);
        break;
    }
  }
  const std::vector<std::string> missing = check.missing();
  const std::vector<std::string> off_program = check.off_program();
  if (missing.empty() && other.isEmpty() && off_program.empty()) {
    lines << QStringLiteral("All six inputs are there.");
  } else if (!missing.empty()) {
    lines << QStringLiteral("Missing: %1. Pick a scene and press \"Create missing inputs\".").arg(joined_names(missing));
  }
  if (!other.isEmpty()) {
    lines << QStringLiteral("Rename or remove %1 in OBS: the announcer writes to it as a different kind.")
                 .arg(other.join(", "));
  }
  if (!off_program.empty()) {
    lines << QStringLiteral("Not in the program scene %1: %2. Add them to it in OBS, or to a scene it shows.")
                 .arg(peer_name(check.current_scene), joined_names(off_program));
  }
  return lines.join('\n');
}

// The first line names what was created in `scene`, or says nothing was; each failure follows on a
// line of its own, cut for display.
QString created_summary(const CreatedInputs& created, const std::string& scene) {
  QStringList lines;
  QStringList names;
  for (const std::string& name : created.created) names << q(name);
  lines << (names.isEmpty() ? QStringLiteral("Nothing was created.")
                            : QStringLiteral("Created %1 in scene %2.").arg(names.join(", "), peer_name(scene)));
  for (const std::string& failure : created.failed) {
    lines << QStringLiteral("Not created: %1").arg(q(cut_for_display(failure)));
  }
  return lines.join('\n');
}

}  // namespace

ConnectionsDialog::ConnectionsDialog(const ProgramSettings& settings, const ProgramSecrets& secrets,
                                     const ConnectionChecks& checks, Apply apply, QWidget* parent)
    : QDialog(parent), checks_(checks), apply_(std::move(apply)), settings_(settings) {
  setWindowTitle(QStringLiteral("Connections"));
  auto* column = new QVBoxLayout(this);
  // Two columns, so the dialog fits a small screen: OBS and the scoring
  // service on the left, the voice and its sound output on the right.
  sections_ = new QGridLayout;
  column->addLayout(sections_);
  // The build order decides placement through add_section: OBS and the scoring service fill the
  // left column, the voice and the sound output the right.
  build_obs(settings, secrets);
  build_scoring_service(settings);
  build_voice(settings, secrets);
  build_sound_output(settings);

  // Where each secret in use comes from, as start-up logged it.
  QStringList note;
  // The first line depends on whether start-up found a credential store; the next two give each
  // secret's source line.
  note << (secrets.store_unavailable.empty()
               ? QStringLiteral("A password or key typed here is kept in the system's credential store, never in the "
                                "settings file.")
               : QStringLiteral("No credential store answers on this machine (%1): a password typed here is kept for "
                                "this run only.")
                     .arg(q(cut_for_display(secrets.store_unavailable))));
  note << q(secret_source_line(OBS_PASSWORD_SECRET, secrets.obs_password))
       << q(secret_source_line(SPEECH_KEY_SECRET, secrets.speech_key));
  auto* store = new QLabel(note.join('\n'));
  store->setObjectName(QStringLiteral("storeState"));
  store->setWordWrap(true);
  column->addWidget(store);

  // Hidden until apply_ refuses a change; accept_change shows the reason here.
  apply_refusal_ = new AnswerView(QStringLiteral("applyRefusal"), 3);
  apply_refusal_->label()->setStyleSheet(QStringLiteral("color: #b00020;"));
  apply_refusal_->hide();
  column->addWidget(apply_refusal_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->setObjectName(QStringLiteral("dialogButtons"));
  // No push button may become the automatic default, so Enter is left to keyPressEvent instead of
  // pressing OK.
  for (QAbstractButton* button : buttons->buttons()) {
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
  }
  // OK goes through accept_change, which can keep the dialog open; Cancel closes it without
  // writing anything.
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept_change(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);

  // This must run after every build step. It records the shown text of every child widget, and
  // edited fields, scoring_service_edited and the secret changes are all found by comparing
  // against this snapshot.
  for (QWidget* widget : findChildren<QWidget*>()) initial_.emplace_back(widget, shown_text(widget));
}

// Sections go down, then across, in a two-row grid: the first four calls land at (0,0), (1,0),
// (0,1) and (1,1), so the third section starts the right column.
QGroupBox* ConnectionsDialog::add_section(const QString& title) {
  auto* section = new QGroupBox(title);
  new QFormLayout(section);
  const int placed = sections_->count();
  sections_->addWidget(section, placed % 2, placed / 2);
  return section;
}

namespace {

// The row of `widget` with its refusal beside it, hidden while there is none.
QLabel* add_row(QGroupBox* section, const QString& label, QWidget* widget, QWidget* extra = nullptr) {
  // The widget takes the stretch, and the optional extra (a Show box or a button) and the refusal
  // label sit after it. The label is returned so the caller can pair it with the widget in
  // fields_.
  auto* row = new QHBoxLayout;
  row->addWidget(widget, 1);
  if (extra != nullptr) row->addWidget(extra);
  auto* refusal = new QLabel;
  refusal->setStyleSheet(QStringLiteral("color: #b00020;"));
  refusal->hide();
  row->addWidget(refusal);
  // The section's layout is the QFormLayout made in add_section, which is what makes this cast
  // hold.
  static_cast<QFormLayout*>(section->layout())->addRow(label, row);
  return refusal;
}

}  // namespace

// Every line made here is registered in fields_, so refuse can mark it and validate and change can
// reach it.
QLineEdit* ConnectionsDialog::add_line(QGroupBox* section, const char* name, const QString& label,
                                       const QString& value) {
  auto* field = new QLineEdit(value);
  field->setObjectName(QString::fromLatin1(name));
  fields_.push_back({field, add_row(section, label, field)});
  return field;
}

QLineEdit* ConnectionsDialog::add_secret(QGroupBox* section, const char* name, const QString& label,
                                         const SecretKind& kind, const Secret& secret) {
  auto* field = new QLineEdit;
  field->setObjectName(QString::fromLatin1(name));
  field->setEchoMode(QLineEdit::Password);
  auto* show = new QCheckBox(QStringLiteral("Show"));
  show->setObjectName(QString::fromLatin1(name) + QStringLiteral("Show"));
  QObject::connect(show, &QCheckBox::toggled, field,
                   [field](bool shown) { field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
  if (secret.source == SecretSource::environment) {
    // The variable wins over anything typed here, so nothing is typed.
    field->setEnabled(false);
    show->setEnabled(false);
    field->setPlaceholderText(QStringLiteral("set by %1").arg(QLatin1String(kind.variable)));
  } else {
    // The secret in use is put in the field, so the snapshot holds it and only a retyped value
    // counts as a change in change().
    field->setText(q(secret.value));
  }
  fields_.push_back({field, add_row(section, label, field, show)});
  return field;
}

// On this non-editable box, setCurrentText selects the item with that text. A value that is not
// among the choices leaves the first item selected.
QComboBox* ConnectionsDialog::add_choice(QGroupBox* section, const char* name, const QString& label,
                                         const QStringList& choices, const QString& value) {
  auto* choice = new QComboBox;
  choice->setObjectName(QString::fromLatin1(name));
  choice->addItems(choices);
  choice->setCurrentText(value);
  fields_.push_back({choice, add_row(section, label, choice)});
  return choice;
}

namespace {

// A row of its own for `button`, at the start of the row.
QHBoxLayout* button_row(QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->addWidget(button);
  row->addStretch(1);
  return row;
}

}  // namespace

// The section-to-button pair recorded here lets Enter anywhere inside a section run that section's
// Test.
QPushButton* ConnectionsDialog::add_test(QGroupBox* section, const char* name, std::function<void()> test) {
  auto* button = new QPushButton(QStringLiteral("Test"));
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, this, [test = std::move(test)] { test(); });
  tests_.emplace_back(section, button);
  return button;
}

AnswerView* ConnectionsDialog::add_result(QGroupBox* section, const char* name) {
  auto* result = new AnswerView(QString::fromLatin1(name));
  static_cast<QFormLayout*>(section->layout())->addRow(result);
  answers_.push_back(result);
  return result;
}

// Looks an answer view up by its label's object name. An unknown name gives null, so callers pass
// only names given to add_result.
AnswerView* ConnectionsDialog::answer(const char* name) const {
  for (AnswerView* view : answers_) {
    if (view->label()->objectName() == QLatin1String(name)) return view;
  }
  return nullptr;
}

void ConnectionsDialog::build_obs(const ProgramSettings& settings, const ProgramSecrets& secrets) {
  QGroupBox* section = add_section(QStringLiteral("OBS Studio"));
  // Host, port and the keep-style flag come from read_obs_connection rather than the raw section,
  // and the snapshot holds what the fields start with.
  const ObsConnection connection = read_obs_connection(settings);
  add_line(section, "obsHost", QStringLiteral("Host:"), q(connection.host));
  add_line(section, "obsPort", QStringLiteral("Port:"), q(text_form(Json(connection.port))));
  add_secret(section, "obsPassword", QStringLiteral("Password:"), OBS_PASSWORD_SECRET, secrets.obs_password);
  auto* keep_style = new QCheckBox(QStringLiteral("Keep the look set in OBS (colour, outline, alignment, font)"));
  keep_style->setObjectName(QStringLiteral("obsKeepInputStyle"));
  keep_style->setToolTip(QStringLiteral("Off: every update sets the text and an Arial font and resets the input's "
                                        "other settings to OBS's defaults"));
  keep_style->setChecked(connection.keep_input_style);
  static_cast<QFormLayout*>(section->layout())->addRow(keep_style);

  auto* actions = new QHBoxLayout;
  actions->addWidget(add_test(section, "obsTest", [this] { test_obs(); }));
  // The scene list and Create stay disabled until a Test finds inputs missing and OBS lists at
  // least one scene.
  auto* scene = new QComboBox;
  scene->setObjectName(QStringLiteral("obsScene"));
  scene->setToolTip(QStringLiteral("The scene the missing inputs are created in"));
  scene->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  scene->setMinimumContentsLength(16);
  scene->setEnabled(false);
  auto* create = new QPushButton(QStringLiteral("Create missing inputs"));
  create->setObjectName(QStringLiteral("obsCreate"));
  create->setAutoDefault(false);
  create->setEnabled(false);
  QObject::connect(create, &QPushButton::clicked, this, [this] { create_obs_inputs(); });
  actions->addWidget(new QLabel(QStringLiteral("in scene")));
  actions->addWidget(scene, 1);
  actions->addWidget(create);
  static_cast<QFormLayout*>(section->layout())->addRow(actions);
  add_result(section, "obsResult");
}

void ConnectionsDialog::build_scoring_service(const ProgramSettings& settings) {
  QGroupBox* section = add_section(QStringLiteral("Scoring service"));
  const SettingsSection scoring = settings.section(SCORING_SERVICE_SECTION);
  add_line(section, "scoringHost", QStringLiteral("Host:"), shown_setting(scoring, "host", ""));
  // A missing port shows SCORING_SERVICE_PORT. The snapshot holds that same text, so leaving it
  // untouched writes nothing to the file.
  add_line(section, "scoringPort", QStringLiteral("Port:"),
           shown_setting(scoring, "port", text_form(Json(SCORING_SERVICE_PORT))));
  auto* ca_file = new QLineEdit(shown_setting(scoring, "caFile", ""));
  ca_file->setObjectName(QStringLiteral("scoringCaFile"));
  ca_file->setPlaceholderText(QStringLiteral("none: the system's certificates alone"));
  auto* browse = new QPushButton(QStringLiteral("Browse"));
  browse->setObjectName(QStringLiteral("scoringCaBrowse"));
  browse->setAutoDefault(false);
  QObject::connect(browse, &QPushButton::clicked, this, [this] { browse_ca_file(); });
  // The CA file row is registered by hand because its Browse button sits beside it. It then takes
  // part in refusals and in the edit snapshot like any line.
  fields_.push_back({ca_file, add_row(section, QStringLiteral("CA file:"), ca_file, browse)});
  QPushButton* test = add_test(section, "scoringTest", [this] { test_scoring_service(); });
  static_cast<QFormLayout*>(section->layout())->addRow(button_row(test));
  add_result(section, "scoringResult");
}

void ConnectionsDialog::build_voice(const ProgramSettings& settings, const ProgramSecrets& secrets) {
  QGroupBox* section = add_section(QStringLiteral("Voice"));
  const SpeechSettings speech = read_speech_settings(settings);
  QStringList engines;
  for (const char* engine : VOICE_ENGINE_NAMES) engines << QLatin1String(engine);
  QComboBox* engine = add_choice(section, "speechEngine", QStringLiteral("Engine:"), engines, q(speech.engine));
  QLineEdit* voice = add_line(section, "speechVoice", QStringLiteral("Voice:"), q(speech.voice));
  QComboBox* fallback =
      add_choice(section, "speechFallback", QStringLiteral("Fallback:"), QStringList(engines) << QStringLiteral("none"),
                 speech.fallback.empty() ? QStringLiteral("none") : q(speech.fallback));
  // The local voice has no voice name to choose: the row shows only for an online one.
  auto* form = static_cast<QFormLayout*>(section->layout());
  // Fields from add_row sit inside an HBox layout, so the row is found by asking each field-role
  // layout whether it holds the voice edit. Hiding the row hides its label too.
  const auto show_voice = [this, form, voice] {
    for (int row = 0; row < form->rowCount(); ++row) {
      QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
      if (field != nullptr && field->layout() != nullptr && field->layout()->indexOf(voice) >= 0) {
        form->setRowVisible(row, voice_used());
      }
    }
  };
  QObject::connect(engine, &QComboBox::currentTextChanged, this, show_voice);
  QObject::connect(fallback, &QComboBox::currentTextChanged, this, show_voice);
  // Runs once now so the row starts right for the engines read from the settings; for example, the
  // local engine with fallback "none" hides it.
  show_voice();
  add_secret(section, "cloudKey", QStringLiteral("Cloud key:"), SPEECH_KEY_SECRET, secrets.speech_key);
  add_line(section, "cloudRegion", QStringLiteral("Cloud region:"), q(speech.cloud.region));
  QPushButton* test = add_test(section, "voiceTest", [this] { test_voice(); });
  static_cast<QFormLayout*>(section->layout())->addRow(button_row(test));
  add_result(section, "voiceResult");
}

void ConnectionsDialog::build_sound_output(const ProgramSettings& settings) {
  QGroupBox* section = add_section(QStringLiteral("Sound output"));
  const SpeechSettings speech = read_speech_settings(settings);
  QLineEdit* module = add_line(section, "soundModule", QStringLiteral("Module:"), q(speech.output.module));
  module->setPlaceholderText(q(platform_audio_modules()));
  auto* device = new QComboBox;
  device->setObjectName(QStringLiteral("soundDevice"));
  device->setEditable(true);
  // A long name from the module's list is cut, never widening the dialog.
  device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  device->setMinimumContentsLength(20);
  // On an editable box this sets the edit text, so the stored device shows even though the list
  // stays empty until List devices fills it.
  device->setCurrentText(q(speech.output.device));
  device->lineEdit()->setPlaceholderText(QStringLiteral("the module's default device"));
  auto* list = new QPushButton(QStringLiteral("List devices"));
  list->setObjectName(QStringLiteral("soundList"));
  list->setAutoDefault(false);
  QObject::connect(list, &QPushButton::clicked, this, [this] { list_sound_devices(); });
  fields_.push_back({device, add_row(section, QStringLiteral("Device:"), device, list)});
  QPushButton* test = add_test(section, "soundTest", [this] { test_sound(); });
  static_cast<QFormLayout*>(section->layout())->addRow(button_row(test));
  add_result(section, "soundResult");
}

// Empty for a widget that was never registered in fields_.
QString ConnectionsDialog::refusal_of(const QWidget* field) const {
  for (const Field& candidate : fields_) {
    if (candidate.widget == field) return candidate.refusal->text();
  }
  return {};
}

// Returns true when `why` is empty, that is when the field is accepted, so callers can fold the
// result into their validity. An empty reason also hides the label.
bool ConnectionsDialog::refuse(QWidget* field, const QString& why) {
  for (const Field& candidate : fields_) {
    if (candidate.widget != field) continue;
    candidate.refusal->setText(why);
    candidate.refusal->setVisible(!why.isEmpty());
  }
  return why.isEmpty();
}

// Examples: "8080" gives 8080. "0" and "70000" are out of range, and "80a" or an empty field is
// not a whole number; each of these is refused beside the field.
std::optional<unsigned short> ConnectionsDialog::port_of(QLineEdit* field) {
  bool whole = false;
  const long long port = QString::fromStdString(typed(field)).toLongLong(&whole);
  if (!whole || port < 1 || port > std::numeric_limits<unsigned short>::max()) {
    refuse(field, QStringLiteral("a port is a whole number from 1 to 65535"));
    return std::nullopt;
  }
  refuse(field, {});
  return static_cast<unsigned short>(port);
}

// True when any widget whose object name starts with "scoring" shows other text than at
// construction. The Browse button reads as empty both times, so it never counts.
bool ConnectionsDialog::scoring_service_edited() const {
  for (const auto& [widget, text] : initial_) {
    const QString name = widget->objectName();
    if (name.startsWith(QStringLiteral("scoring")) && shown_text(widget) != text) return true;
  }
  return false;
}

// An engine counts as online unless it is LOCAL_ENGINE or "none". Either the engine or the
// fallback being online makes a voice name needed.
bool ConnectionsDialog::voice_used() const {
  const auto online = [this](const char* name) {
    const QString engine = control<QComboBox>(name)->currentText();
    return engine != QLatin1String(LOCAL_ENGINE) && engine != QLatin1String("none");
  };
  return online("speechEngine") || online("speechFallback");
}

// Runs every check without stopping at the first failure, so each bad field gets its refusal at
// once.
bool ConnectionsDialog::validate() {
  bool valid = true;
  const auto host = [this](const char* name, bool required) {
    auto* field = control<QLineEdit>(name);
    return refuse(field, required && typed(field).empty() ? QStringLiteral("a host is needed") : QString());
  };
  valid &= host("obsHost", true);
  valid &= port_of(control<QLineEdit>("obsPort")).has_value();
  // A scoring service that is not set up is left so, unless it is being set up now.
  const bool scoring = scoring_service_edited();
  valid &= host("scoringHost", scoring);
  valid &= !scoring || port_of(control<QLineEdit>("scoringPort")).has_value();
  auto* voice = control<QLineEdit>("speechVoice");
  valid &= refuse(voice, voice_used() && typed(voice).empty() ? QStringLiteral("a voice is needed") : QString());
  auto* region = control<QLineEdit>("cloudRegion");
  // An empty region passes, because all_of holds on no characters. "eu1" passes, while an inner
  // space or a hyphen is refused.
  const std::string region_text = typed(region);
  const bool plain = std::all_of(region_text.begin(), region_text.end(),
                                 [](unsigned char c) { return std::isalnum(c) != 0; });
  valid &= refuse(region, plain ? QString() : QStringLiteral("letters and digits only"));
  return valid;
}

// Builds the edits that OK hands to apply_. For each listed field that differs from the snapshot,
// its trimmed text becomes a number, flag or string and is set on a copy of the section as read.
// It enters the edits only if that changes the copy.
ConnectionsChange ConnectionsDialog::change() const {
  // Compares the untrimmed text with the snapshot and passes back the trimmed text through `now`;
  // a name not in the snapshot counts as unedited.
  const auto edited = [this](const char* name, QString* now = nullptr) {
    for (const auto& [widget, text] : initial_) {
      if (widget->objectName() != QLatin1String(name)) continue;
      if (now != nullptr) *now = shown_text(widget).trimmed();
      return shown_text(widget) != text;
    }
    return false;
  };
  ConnectionsChange change;
  struct Key {
    const char* field;
    std::initializer_list<const char*> path;
    bool number;
    bool flag = false;
  };
  const auto section_change = [&](const char* key, std::initializer_list<Key> keys) {
    Json section = settings_.section(key).values;
    Json edits = Json::object();
    for (const Key& entry : keys) {
      QString now;
      if (!edited(entry.field, &now)) continue;
      // Example: with port 4455 stored as a number, typing "04455" parses to 4455, leaves the copy
      // unchanged and so writes nothing.
      const Json value = entry.flag ? Json(now == QStringLiteral("true"))
                         : entry.number ? Json(now.toLongLong())
                                        : Json(now.toStdString());
      const Json before = section;
      set_key(section, entry.path, value);
      if (section != before) set_key(edits, entry.path, value);
    }
    // A section with no effective edit is left out, so an untouched dialog yields an empty change.
    if (!edits.empty()) change.sections.emplace_back(key, std::move(edits));
  };
  section_change("obs", {{"obsHost", {"host"}, false},
                         {"obsPort", {"port"}, true},
                         {"obsKeepInputStyle", {OBS_KEEP_INPUT_STYLE_KEY}, false, true}});
  section_change(SCORING_SERVICE_SECTION, {{"scoringHost", {"host"}, false},
                                           {"scoringPort", {"port"}, true},
                                           {"scoringCaFile", {"caFile"}, false}});
  section_change("speech", {{"speechEngine", {"engine"}, false},
                            {"speechVoice", {"voice"}, false},
                            {"speechFallback", {"fallback"}, false},
                            {"cloudRegion", {"cloud", "region"}, false},
                            {"soundModule", {"output", "module"}, false},
                            {"soundDevice", {"output", "device"}, false}});
  QString secret;
  // Secrets are taken untrimmed from the field, unlike the settings keys. A field disabled for an
  // environment variable stays empty, so it is never seen as edited.
  if (edited("obsPassword", &secret)) change.obs_password = control<QLineEdit>("obsPassword")->text().toStdString();
  if (edited("cloudKey", &secret)) change.speech_key = control<QLineEdit>("cloudKey")->text().toStdString();
  return change;
}

// An empty change closes the dialog without calling apply_. A refusal is shown below and keeps
// everything typed, so OK can be pressed again.
void ConnectionsDialog::accept_change() {
  if (!validate()) return;
  const ConnectionsChange now = change();
  if (!now.empty()) {
    if (const std::optional<std::string> refusal = apply_(now)) {
      apply_refusal_->set_text(QStringLiteral("Nothing was changed: %1").arg(q(*refusal)));
      apply_refusal_->show();
      return;
    }
  }
  accept();
}

void ConnectionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Enter is the dialog's own (see keyPressEvent): the button box's OK is
  // not drawn as the default button, which looks as the focus does, so the
  // focus on OK shows as it does on every other button.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setDefault(false);
}

// Enter never reaches QDialog's own handling, which would press a default button.
void ConnectionsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QDialog::keyPressEvent(event);
    return;
  }
  // Enter presses the focused button, or runs the Test of the focused section.
  QWidget* focus = focusWidget();
  if (auto* button = qobject_cast<QPushButton*>(focus)) {
    button->click();
    return;
  }
  for (const auto& [section, test] : tests_) {
    if (focus != nullptr && section->isAncestorOf(focus)) {
      test->click();
      return;
    }
  }
  // Enter with the focus outside every section is ignored, so it passes on to the parent.
  event->ignore();
}

// Runs `work` on a detached thread. The closure it returns is queued to the application object and
// runs on the window thread, where the widgets are touched.
void ConnectionsDialog::in_background(QPushButton* button, AnswerView* result,
                                      std::function<std::function<void()>()> work) {
  // A disabled button cannot keep the focus, and Qt would hand it to the
  // next field, where the next key would overwrite the text: the answer
  // below holds it meanwhile (keys do nothing there) and gives it back.
  const bool had_focus = button->hasFocus();
  if (had_focus) result->setFocus(Qt::OtherFocusReason);
  button->setEnabled(false);
  result->set_text(QStringLiteral("Testing..."));
  // The dialog may be closed and deleted, along with the button and answer placed in it, while the
  // check runs; this guard turns a late answer into nothing.
  const QPointer<ConnectionsDialog> dialog(this);
  start_named_thread("ConnectionTest", [dialog, button, result, had_focus, work = std::move(work)] {
    std::function<void()> show = work();
    QMetaObject::invokeMethod(
        qApp,
        [dialog, button, result, had_focus, show = std::move(show)] {
          if (dialog.isNull()) return;
          button->setEnabled(true);
          // Focus returns to the button only if the answer still holds it, so a click elsewhere in
          // the meantime is not undone.
          if (had_focus && result->hasFocus()) button->setFocus(Qt::OtherFocusReason);
          show();
        },
        Qt::QueuedConnection);
  }).detach();
}

// Returns true when the test must not run, after writing why in the named answer.
bool ConnectionsDialog::not_tested(bool fields_accepted, const char* result) {
  if (!fields_accepted) answer(result)->set_text(QStringLiteral("Not tested: mend the value marked beside its field"));
  return !fields_accepted;
}

// Uses the same host and port checks as validate, but only for OBS, so the Test can run while
// other sections still hold bad values.
std::optional<ObsConnection> ConnectionsDialog::typed_obs_connection() {
  auto* host = control<QLineEdit>("obsHost");
  const bool host_set = refuse(host, typed(host).empty() ? QStringLiteral("a host is needed") : QString());
  const std::optional<unsigned short> port = port_of(control<QLineEdit>("obsPort"));
  if (not_tested(host_set && port, "obsResult")) return std::nullopt;
  auto* password = control<QLineEdit>("obsPassword");
  // The variable, when set, is what the announcer uses.
  Secret secret{password->text().toStdString(), SecretSource::this_run};
  from_environment(OBS_PASSWORD_SECRET, secret);
  return checks_.obs_connection(typed(host), *port, secret.value);
}

void ConnectionsDialog::test_obs() {
  const std::optional<ObsConnection> connection = typed_obs_connection();
  if (!connection) return;
  AnswerView* result = answer("obsResult");
  auto* scene = control<QComboBox>("obsScene");
  auto* create = control<QPushButton>("obsCreate");
  // Create stays disabled while the test runs and is enabled again only from the new findings.
  create->setEnabled(false);
  const ConnectionChecks* checks = &checks_;
  in_background(control<QPushButton>("obsTest"), result, [checks, connection = *connection, result, scene, create] {
    try {
      const ObsSceneCheck check = checks->check_obs(connection);
      return std::function<void()>([check, result, scene, create] {
        result->set_text(obs_summary(check));
        scene->clear();
        // The whole name goes with each entry; the list shows it cut.
        for (const std::string& name : check.scenes) {
          scene->addItem(peer_name(name), q(name));
          // The scene OBS reports as current is selected; if none matches, the first entry added
          // stays selected.
          if (name == check.current_scene) scene->setCurrentIndex(scene->count() - 1);
        }
        const bool missing = !check.missing().empty();
        scene->setEnabled(missing && !check.scenes.empty());
        create->setEnabled(missing && !check.scenes.empty());
      });
    } catch (const std::exception& failure) {
      const QString text = QStringLiteral("OBS test failed: %1").arg(q(obs_failure_text(failure)));
      return std::function<void()>([text, result] { result->set_text(text); });
    }
  });
}

void ConnectionsDialog::create_obs_inputs() {
  const std::optional<ObsConnection> connection = typed_obs_connection();
  if (!connection) return;
  AnswerView* result = answer("obsResult");
  auto* create = control<QPushButton>("obsCreate");
  // The data role holds the full scene name, while the shown text may have been cut by peer_name.
  const std::string scene = control<QComboBox>("obsScene")->currentData().toString().toStdString();
  const ConnectionChecks* checks = &checks_;
  in_background(create, result, [checks, connection = *connection, scene, result, create] {
    QString text;
    bool still_missing = false;
    try {
      // Creation is followed by a fresh check, so the answer shows what OBS now holds and Create
      // stays enabled only while inputs are still missing.
      text = created_summary(checks->create_obs_inputs(connection, scene), scene);
      const ObsSceneCheck check = checks->check_obs(connection);
      text += QLatin1Char('\n') + obs_summary(check);
      still_missing = !check.missing().empty();
    } catch (const std::exception& failure) {
      text += QStringLiteral("OBS failed: %1").arg(q(obs_failure_text(failure)));
      // A failure leaves Create enabled for another try. The text may already hold the created
      // summary when only the follow-up check failed.
      still_missing = true;
    }
    return std::function<void()>([text, still_missing, result, create] {
      result->set_text(text);
      create->setEnabled(still_missing);
    });
  });
}

void ConnectionsDialog::test_scoring_service() {
  auto* host = control<QLineEdit>("scoringHost");
  const bool host_set = refuse(host, typed(host).empty() ? QStringLiteral("a host is needed") : QString());
  const std::optional<unsigned short> port = port_of(control<QLineEdit>("scoringPort"));
  if (not_tested(host_set && port, "scoringResult")) return;
  // The typed host, port and CA file override a copy of the section read from the settings, so
  // other keys keep their stored values; nothing is written.
  SettingsSection section = settings_.section(SCORING_SERVICE_SECTION);
  section.values["host"] = typed(host);
  section.values["port"] = *port;
  section.values["caFile"] = typed(control<QLineEdit>("scoringCaFile"));
  const ConnectionChecks* checks = &checks_;
  answer_in_background("scoringTest", "scoringResult",
                       [checks, section] { return checks->test_scoring_service(section); });
}

SpeechSettings ConnectionsDialog::typed_speech_settings() const {
  // Starts from the stored speech settings and overwrites every field the dialog shows, so a test
  // uses what is typed, not what is saved.
  SpeechSettings speech = read_speech_settings(settings_);
  speech.engine = control<QComboBox>("speechEngine")->currentText().toStdString();
  speech.voice = typed(control<QLineEdit>("speechVoice"));
  const std::string fallback = control<QComboBox>("speechFallback")->currentText().toStdString();
  // Example: a fallback of "none", or one equal to the main engine, becomes empty.
  speech.fallback = fallback == "none" || fallback == speech.engine ? "" : fallback;
  Secret key{control<QLineEdit>("cloudKey")->text().toStdString(), SecretSource::this_run};
  from_environment(SPEECH_KEY_SECRET, key);
  speech.cloud.key = key.value;
  speech.cloud.region = typed(control<QLineEdit>("cloudRegion"));
  speech.output.module = typed(control<QLineEdit>("soundModule"));
  speech.output.device = control<QComboBox>("soundDevice")->currentText().trimmed().toStdString();
  return speech;
}

void ConnectionsDialog::answer_in_background(const char* button, const char* result,
                                             std::function<std::string()> check) {
  AnswerView* line = answer(result);
  in_background(control<QPushButton>(button), line, [line, check = std::move(check)] {
    const QString text = q(check());
    return std::function<void()>([text, line] { line->set_text(text); });
  });
}

void ConnectionsDialog::test_voice() {
  const ConnectionChecks* checks = &checks_;
  answer_in_background("voiceTest", "voiceResult",
                       [checks, speech = typed_speech_settings()] { return checks->test_voice(speech); });
}

void ConnectionsDialog::test_sound() {
  const ConnectionChecks* checks = &checks_;
  answer_in_background("soundTest", "soundResult",
                       [checks, speech = typed_speech_settings()] { return checks->test_sound(speech); });
}

void ConnectionsDialog::list_sound_devices() {
  AnswerView* result = answer("soundResult");
  auto* device = control<QComboBox>("soundDevice");
  const std::string module = typed(control<QLineEdit>("soundModule"));
  const ConnectionChecks* checks = &checks_;
  in_background(control<QPushButton>("soundList"), result, [checks, module, result, device] {
    try {
      const AudioDeviceList list = checks->sound_devices(module);
      return std::function<void()>([list, result, device] {
        // The typed device is kept across clear(), so filling the list never replaces the user's
        // choice.
        const QString typed_device = device->currentText();
        device->clear();
        for (const AudioDevice& found : list.devices) {
          device->addItem(q(found.name));
          device->setItemData(device->count() - 1, q(found.description), Qt::ToolTipRole);
        }
        device->setCurrentText(typed_device);
        // Example: a list of one device reads "1 device of" followed by the module's name; any
        // other count uses "devices".
        const QString found = QString::number(list.devices.size()) +
                              (list.devices.size() == 1 ? QStringLiteral(" device") : QStringLiteral(" devices"));
        result->set_text(QStringLiteral("%1 of %2: pick one, or type its name").arg(found, q(list.module)));
      });
    } catch (const std::exception& failure) {
      const QString text = q(text_form(failure));
      return std::function<void()>([text, result] { result->set_text(text); });
    }
  });
}

void ConnectionsDialog::browse_ca_file() {
  const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("CA file"), QString(),
                                                      QStringLiteral("Certificates (*.pem *.crt);;All Files (*)"));
  // Cancelling the file chooser gives an empty name and leaves the field as it was.
  if (!chosen.isEmpty()) control<QLineEdit>("scoringCaFile")->setText(chosen);
}

// Keeps at most one dialog alive through `shown`. WA_DeleteOnClose deletes the dialog on close,
// the QPointer then reads null, and the next call makes a new one with `make`; an open one is just
// shown and raised. It is non-modal, so the main window stays usable.
void show_connections_dialog(QPointer<ConnectionsDialog>& shown, const std::function<ConnectionsDialog*()>& make) {
  if (shown.isNull()) {
    shown = make();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setModal(false);
  }
  shown->show();
  shown->raise();
  shown->activateWindow();
}

}  // namespace tamsel
