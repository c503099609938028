/*
 * A Qt widget for editing the list of name pronunciations: a two-column table of written and
 * spoken forms, two text fields and four buttons. The table is the working copy, and any edit
 * marks it unsaved. Save builds Pronunciations from the table rows, hands them to use_, then
 * writes the section into the settings file and logs the outcome. show_pronunciations refills the
 * table and marks it as saved. Before a Re-init replaces the list, may_replace_edits asks the
 * operator whether to discard unsaved edits.
 */
#include "app/pronunciations_editor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/settings_document.h"
#include "core/render.h"
#include "core/text.h"

namespace tamsel {

namespace {

// Column indexes of the written and spoken cells in each table row.
constexpr int kWritten = 0;
constexpr int kSpoken = 1;

QString trimmed(const QLineEdit* field) {
  // The text is trimmed through trim_white_space, which means a round trip through std::string.
  return QString::fromStdString(trim_white_space(field->text().toStdString()));
}

QPushButton* editor_button(const QString& text, const QString& tip) {
  auto* button = new QPushButton(text);
  button->setToolTip(tip);
  // StrongFocus lets each button take focus both by Tab and by click.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

PronunciationsEditor::PronunciationsEditor(const Pronunciations& initial, Use use, Log log,
                                           std::filesystem::path settings_file, QWidget* parent)
    : QWidget(parent), use_(std::move(use)), log_(std::move(log)), settings_file_(std::move(settings_file)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);

  table_ = new QTableWidget(0, 2);
  table_->setHorizontalHeaderLabels({QStringLiteral("Written"), QStringLiteral("Spoken")});
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table_->verticalHeader()->hide();
  // Cells cannot be edited in place, so every change goes through the fields and the Add and
  // Change checks.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the table for the next control instead of walking its cells.
  table_->setTabKeyNavigation(false);
  table_->setFocusPolicy(Qt::StrongFocus);
  // The table is fixed at the header height plus three rows plus the frame on both sides; longer
  // lists scroll.
  table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + table_->verticalHeader()->defaultSectionSize() * 3 +
                         2 * table_->frameWidth());
  column->addWidget(table_);

  auto* fields = new QHBoxLayout;
  fields->setSpacing(3);
  written_ = new QLineEdit;
  written_->setPlaceholderText(QStringLiteral("Lef\u00e8vre"));
  written_->setToolTip(QStringLiteral("The name as written; found as a whole word, whatever its letter case"));
  spoken_ = new QLineEdit;
  spoken_->setPlaceholderText(QStringLiteral("Le fev ruh"));
  spoken_->setToolTip(QStringLiteral("What the voice says instead"));
  fields->addWidget(new QLabel(QStringLiteral("Written:")));
  fields->addWidget(written_, 1);
  fields->addSpacing(5);
  fields->addWidget(new QLabel(QStringLiteral("Spoken:")));
  fields->addWidget(spoken_, 1);
  column->addLayout(fields);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(5);
  add_ = editor_button(QStringLiteral("Add"), QStringLiteral("Add the name, or give a listed name its new spoken form"));
  change_ = editor_button(QStringLiteral("Change"), QStringLiteral("Replace the selected row by the two fields"));
  remove_ = editor_button(QStringLiteral("Remove"), QStringLiteral("Remove the selected row"));
  save_ = editor_button(QStringLiteral("Save"),
                        QStringLiteral("Use the list from the next sentence on, and write it into the settings file"));
  for (QPushButton* button : {add_, change_, remove_, save_}) buttons->addWidget(button);
  state_ = new QLabel;
  buttons->addSpacing(5);
  buttons->addWidget(state_, 1);
  column->addLayout(buttons);

  QObject::connect(add_, &QPushButton::clicked, this, [this] { add(); });
  QObject::connect(change_, &QPushButton::clicked, this, [this] { change(); });
  QObject::connect(remove_, &QPushButton::clicked, this, [this] { remove(); });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });
  QObject::connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { fill_fields_from_selection(); });

  // The initial list is shown last, which leaves the widget marked as saved.
  show_pronunciations(initial);
}

void PronunciationsEditor::show_pronunciations(const Pronunciations& pronunciations) {
  // Clearing the row count drops the old rows; each put_row at rowCount then appends a row.
  table_->setRowCount(0);
  for (const Pronunciation& entry : pronunciations.entries()) {
    put_row(table_->rowCount(), QString::fromStdString(entry.written), QString::fromStdString(entry.spoken));
  }
  state_->clear();
  unsaved_ = false;
}

Pronunciations PronunciationsEditor::edited() const {
  std::vector<Pronunciation> entries;
  for (int row = 0; row < table_->rowCount(); ++row) {
    // Reads the rows in table order; put_row sets both cells of every row.
    entries.push_back({table_->item(row, kWritten)->text().toStdString(), table_->item(row, kSpoken)->text().toStdString()});
  }
  return Pronunciations(std::move(entries));
}

int PronunciationsEditor::row_of(const QString& written) const {
  for (int row = 0; row < table_->rowCount(); ++row) {
    // The comparison ignores letter case, so "LEFEVRE" finds "Lefevre"; the first match wins and
    // -1 means none.
    if (table_->item(row, kWritten)->text().compare(written, Qt::CaseInsensitive) == 0) return row;
  }
  return -1;
}

void PronunciationsEditor::put_row(int row, const QString& written, const QString& spoken) {
  // A row equal to the count is appended; a smaller row has both of its cells replaced in place.
  if (row == table_->rowCount()) table_->insertRow(row);
  table_->setItem(row, kWritten, new QTableWidgetItem(written));
  table_->setItem(row, kSpoken, new QTableWidgetItem(spoken));
}

void PronunciationsEditor::mark_edited() {
  unsaved_ = true;
  state_->setText(QStringLiteral("Not saved yet"));
}

void PronunciationsEditor::add() {
  const QString written = trimmed(written_);
  if (written.isEmpty()) {
    state_->setText(QStringLiteral("Type the written name first"));
    return;
  }
  const QString spoken = trimmed(spoken_);
  // An empty spoken form would make the voice leave the name out.
  if (spoken.isEmpty()) {
    state_->setText(QStringLiteral("Type the spoken form first"));
    return;
  }
  // A name already listed in any letter case is overwritten, spelling included: typing "lefevre"
  // when "Lefevre" is listed replaces that row's written cell with "lefevre".
  const int existing = row_of(written);
  const int row = existing >= 0 ? existing : table_->rowCount();
  put_row(row, written, spoken);
  // Selecting the row refills the fields from it, which here yields the same trimmed texts.
  table_->selectRow(row);
  mark_edited();
}

void PronunciationsEditor::change() {
  const int row = table_->currentRow();
  // Read before the table changes: a change of selection refills the fields.
  const QString written = trimmed(written_);
  const QString spoken = trimmed(spoken_);
  if (row < 0 || written.isEmpty()) {
    state_->setText(QStringLiteral("Select a row and type its written name"));
    return;
  }
  if (spoken.isEmpty()) {
    state_->setText(QStringLiteral("Type the spoken form first"));
    return;
  }
  // A match on the selected row itself is allowed, so a row can be respelt in a different letter
  // case.
  const int other = row_of(written);
  // Renaming a row onto another listed name would lose that name's row.
  if (other >= 0 && other != row) {
    state_->setText(table_->item(other, kWritten)->text() + QStringLiteral(" is listed already: change its row instead"));
    return;
  }
  put_row(row, written, spoken);
  mark_edited();
}

void PronunciationsEditor::remove() {
  const int row = table_->currentRow();
  if (row < 0) {
    state_->setText(QStringLiteral("Select the row to remove"));
    return;
  }
  // Removing the row moves the current row, and the selection change refills the fields from the
  // new current row.
  table_->removeRow(row);
  mark_edited();
}

void PronunciationsEditor::save() {
  const Pronunciations pronunciations = edited();
  // In use at once, like the event fields, whether or not the file can then be written.
  use_(pronunciations);
  try {
    // If the write fails, unsaved_ stays true, so a later Re-init still asks before discarding the
    // list.
    save_settings_section(settings_file_, PRONUNCIATIONS_SECTION, pronunciations.to_settings());
    state_->setText(QStringLiteral("Saved"));
    unsaved_ = false;
    // The count is the number of rows saved.
    log_("Pronunciations saved: " + std::to_string(pronunciations.entries().size()) + " names");
  } catch (const std::exception& e) {
    state_->setText(QStringLiteral("Not saved: ") + QString::fromStdString(text_form(e)));
    log_("Pronunciations in use but not saved: " + text_form(e));
  }
}

bool PronunciationsEditor::may_replace_edits() {
  // Without unsaved edits, Re-init goes ahead without asking.
  if (!unsaved_) return true;
  QMessageBox question(QMessageBox::Warning, QStringLiteral("Unsaved pronunciations"),
                       QStringLiteral("The pronunciations have edits that are not saved. Re-init replaces them by "
                                      "the list in the settings file."),
                       QMessageBox::NoButton, window());
  QPushButton* replace = question.addButton(QStringLiteral("Replace the edits"), QMessageBox::DestructiveRole);
  QPushButton* keep = question.addButton(QStringLiteral("Keep editing"), QMessageBox::RejectRole);
  question.setDefaultButton(keep);
  question.exec();
  // Any close other than the replace button, for example Escape or the window's close box, keeps
  // the edits.
  if (question.clickedButton() != replace) {
    state_->setText(QStringLiteral("Not saved yet: Re-init was cancelled"));
    return false;
  }
  log_("Unsaved pronunciation edits replaced by Re-init");
  return true;
}

void PronunciationsEditor::fill_fields_from_selection() {
  const int row = table_->currentRow();
  // Does nothing when no row is current, or while a row's cells are not both set yet, as between
  // insertRow and setItem in put_row.
  if (row < 0 || table_->item(row, kWritten) == nullptr || table_->item(row, kSpoken) == nullptr) return;
  written_->setText(table_->item(row, kWritten)->text());
  spoken_->setText(table_->item(row, kSpoken)->text());
}

}  // namespace tamsel
