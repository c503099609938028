#pragma once
// The console's editor of how the voice says names: add, change and remove
// written form -> spoken form, and Save, which puts the list in use and
// writes it into the settings file's "pronunciations" object.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "output/speech/pronunciations.h"

namespace tamsel {

class PronunciationsEditor final : public QWidget {
 public:
  using Use = std::function<void(const Pronunciations&)>;
  using Log = std::function<void(const std::string& line)>;

  PronunciationsEditor(const Pronunciations& initial, Use use, Log log, std::filesystem::path settings_file,
                       QWidget* parent = nullptr);

  // Shows `pronunciations` as the saved list (after the settings were read again).
  void show_pronunciations(const Pronunciations& pronunciations);
  // The list as edited, saved or not.
  Pronunciations edited() const;
  // Whether the list was edited since it was shown or last saved.
  bool has_unsaved_edits() const { return unsaved_; }
  // Before the list is read again (Re-init): true without unsaved edits, or
  // when the operator, asked, lets them go.
  bool may_replace_edits();

  // For tests and screenshots.
  QTableWidget* table() const { return table_; }
  QLineEdit* written_field() const { return written_; }
  QLineEdit* spoken_field() const { return spoken_; }
  QPushButton* add_button() const { return add_; }
  QPushButton* change_button() const { return change_; }
  QPushButton* remove_button() const { return remove_; }
  QPushButton* save_button() const { return save_; }
  QString save_state() const { return state_->text(); }

 private:
  void add();
  void change();
  void remove();
  void save();
  void fill_fields_from_selection();
  int row_of(const QString& written) const;
  void put_row(int row, const QString& written, const QString& spoken);
  void mark_edited();

  Use use_;
  Log log_;
  std::filesystem::path settings_file_;
  QTableWidget* table_ = nullptr;
  QLineEdit* written_ = nullptr;
  QLineEdit* spoken_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* state_ = nullptr;
  bool unsaved_ = false;
};

}  // namespace tamsel
