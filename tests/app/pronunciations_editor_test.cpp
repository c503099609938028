/*
 * Drives a shown PronunciationsEditor through its fields and buttons as an operator would, then
 * checks the list it holds, its save-state text and what reaches its two callbacks. Each test
 * starts in a temporary working folder with one row, Lefèvre. rows() reads the editor's edited
 * list, while type() and click() fill the fields and press buttons. Save reads and rewrites
 * tamselSettings.json in that folder. The Re-init test answers the editor's modal question from a
 * timer, because may_replace_edits does not return until the question is answered.
 */
#include "app/pronunciations_editor.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/temp_work_dir.h"
#include "test_application.h"

namespace tamsel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::read_file;
using testing::write_file;

class PronunciationsEditorTest : public ::testing::Test {
 protected:
  PronunciationsEditorTest() { editor_.show(); }

  // Reads editor_.edited() rather than the table, so it shows the list a Save would put in use; at
  // start it gives {"Lefèvre -> Le fev ruh"}.
  std::vector<std::string> rows() const {
    std::vector<std::string> texts;
    const Pronunciations edited = editor_.edited();
    for (const Pronunciation& entry : edited.entries()) texts.push_back(entry.written + " -> " + entry.spoken);
    return texts;
  }
  void type(const QString& written, const QString& spoken) {
    editor_.written_field()->setText(written);
    editor_.spoken_field()->setText(spoken);
  }
  void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Members are built in declaration order, so the application and the working folder exist before
  // editor_ is constructed.
  QApplication& app_ = testing::test_application();
  testing::TempWorkDir dir_;
  // Each list the editor puts in use, in order; log_ gets each line it logs.
  std::vector<Pronunciations> used_;
  std::vector<std::string> log_;
  // The relative settings path is the same file the Save tests write and read in dir_.
  PronunciationsEditor editor_{Pronunciations(std::vector<Pronunciation>{{"Lef\xc3\xa8vre", "Le fev ruh"}}),
                               [this](const Pronunciations& p) { used_.push_back(p); },
                               [this](const std::string& line) { log_.push_back(line); }, "tamselSettings.json"};
};

TEST_F(PronunciationsEditorTest, AddsChangesAndRemovesRows) {
  // The surrounding spaces are trimmed: the row reads "Östlund".
  type(QString::fromUtf8("  \xc3\x96stlund "), "Ost lund");
  click(editor_.add_button());
  // A listed name, whatever its case, gets the new spoken form instead of a second row.
  type(QString::fromUtf8("LEF\xc3\x88VRE"), "Le fevr");
  click(editor_.add_button());
  EXPECT_THAT(rows(), ElementsAre("LEF\xc3\x88VRE -> Le fevr", "\xc3\x96stlund -> Ost lund"));

  // Row 1 is Östlund; selecting it copies its written name into the field, as the next check
  // shows.
  editor_.table()->selectRow(1);
  EXPECT_EQ(editor_.written_field()->text().toStdString(), "\xc3\x96stlund");
  type("Oestlund", "Est lund");
  click(editor_.change_button());
  EXPECT_THAT(rows(), ElementsAre("LEF\xc3\x88VRE -> Le fevr", "Oestlund -> Est lund"));

  editor_.table()->selectRow(0);
  click(editor_.remove_button());
  EXPECT_THAT(rows(), ElementsAre("Oestlund -> Est lund"));
  // Editing alone changes neither the file nor the list in use.
  EXPECT_EQ(editor_.save_state(), "Not saved yet");
  EXPECT_TRUE(used_.empty());
}

TEST_F(PronunciationsEditorTest, RefusesAnEmptyNameAndAChangeWithoutSelection) {
  type("   ", "nothing");
  click(editor_.add_button());
  EXPECT_EQ(editor_.save_state(), "Type the written name first");
  // The current cell is cleared as well as the selection, so Change has no row to act on.
  editor_.table()->clearSelection();
  editor_.table()->setCurrentCell(-1, -1);
  type("Other", "other");
  click(editor_.change_button());
  EXPECT_EQ(editor_.save_state(), "Select a row and type its written name");
  EXPECT_THAT(rows(), ElementsAre("Lef\xc3\xa8vre -> Le fev ruh"));
}

struct RefusedEdit {
  const char* name;
  bool change;          // Change on the second row instead of Add
  const char* written;  // UTF-8
  const char* spoken;
  const char* said;
};

class PronunciationsEditorRefusal : public PronunciationsEditorTest,
                                    public ::testing::WithParamInterface<RefusedEdit> {};

// Neither a name the voice would leave out nor a rename that would lose another row.
TEST_P(PronunciationsEditorRefusal, KeepsTheListAndSaysWhy) {
  // Each case starts from two rows with row 1, Oestlund, selected, so Change acts on that row.
  type("Oestlund", "Est lund");
  click(editor_.add_button());
  editor_.table()->selectRow(1);
  type(QString::fromUtf8(GetParam().written), QString::fromUtf8(GetParam().spoken));
  click(GetParam().change ? editor_.change_button() : editor_.add_button());
  EXPECT_EQ(editor_.save_state().toStdString(), GetParam().said);
  EXPECT_THAT(rows(), ElementsAre("Lef\xc3\xa8vre -> Le fev ruh", "Oestlund -> Est lund"));
}

// RenameOntoAListedName turns Oestlund into "lefèvre", which matches Lefèvre whatever the case, so
// the rename is refused instead of losing a row.
INSTANTIATE_TEST_SUITE_P(
    Edits, PronunciationsEditorRefusal,
    ::testing::Values(
        RefusedEdit{"AddWithoutSpokenForm", false, "Van Dyk", "  ", "Type the spoken form first"},
        RefusedEdit{"AddEmptyingAListedName", false, "LEF\xc3\x88VRE", "", "Type the spoken form first"},
        RefusedEdit{"ChangeWithoutSpokenForm", true, "Oestlund", "", "Type the spoken form first"},
        RefusedEdit{"RenameOntoAListedName", true, "lef\xc3\xa8vre", "Le fev",
                    "Lef\xc3\xa8vre is listed already: change its row instead"}),
    testing::CaseName());

TEST_F(PronunciationsEditorTest, SavePutsTheListInUseAndWritesItKeepingTheOtherKeys) {
  write_file("tamselSettings.json", R"({"events": [{"eventId": "E1"}], "pronunciations": {}, "speech": {"engine": "local"}})");
  type(QString::fromUtf8("\xc3\x96stlund"), "Ost lund");
  click(editor_.add_button());
  click(editor_.save_button());
  // Save puts the list in use once; apply matches regardless of case, so "ÖSTLUND" becomes "Ost
  // lund".
  ASSERT_EQ(used_.size(), 1U);
  EXPECT_EQ(used_[0].apply("Anna \xc3\x96STLUND"), "Anna Ost lund");
  // Only the pronunciations object is replaced, now holding both rows; "events" and "speech" come
  // through unchanged.
  EXPECT_EQ(Json::parse(read_file("tamselSettings.json")).dump(),
            R"({"events":[{"eventId":"E1"}],"pronunciations":{"Lefèvre":"Le fev ruh","Östlund":"Ost lund"},)"
            R"("speech":{"engine":"local"}})");
  EXPECT_EQ(editor_.save_state(), "Saved");
  EXPECT_THAT(log_, ElementsAre("Pronunciations saved: 2 names"));
}

TEST_F(PronunciationsEditorTest, AFailedSaveKeepsTheListInUseAndSaysWhy) {
  // Truncated JSON makes the save fail, yet the list still goes into use and the file keeps its
  // bytes.
  write_file("tamselSettings.json", R"({"events": [)");
  click(editor_.save_button());
  EXPECT_EQ(used_.size(), 1U);
  EXPECT_THAT(editor_.save_state().toStdString(), HasSubstr("Not saved: "));
  ASSERT_EQ(log_.size(), 1U);
  EXPECT_THAT(log_[0], HasSubstr("Pronunciations in use but not saved: "));
  EXPECT_EQ(read_file("tamselSettings.json"), R"({"events": [)");
}

TEST_F(PronunciationsEditorTest, ShowsTheListReadAgain) {
  editor_.show_pronunciations(Pronunciations(std::vector<Pronunciation>{{"Van Dyk", "Fan Dike"}}));
  EXPECT_THAT(rows(), ElementsAre("Van Dyk -> Fan Dike"));
  // A freshly read list clears the save-state text.
  EXPECT_EQ(editor_.save_state(), "");
}

// Re-init reads the list again; with unsaved edits it asks first.
TEST_F(PronunciationsEditorTest, ReInitAsksBeforeItReplacesUnsavedEdits) {
#ifdef _WIN32
  // Under Wine's offscreen platform the question never shows, so nothing can
  // answer it and its event loop never ends (not understood yet).
  GTEST_SKIP() << "the question does not show under Wine's offscreen platform";
#endif
  // With no edits it returns true without showing any question.
  EXPECT_TRUE(editor_.may_replace_edits());  // nothing edited: no question
  type("Oestlund", "Est lund");
  click(editor_.add_button());
  // "Keep editing" must make may_replace_edits return false, and "Replace the edits" true.
  for (const char* answer : {"Keep editing", "Replace the edits"}) {
    // The question is answered once it is shown. It is looked for among the
    // windows: on the offscreen platform of Windows no window becomes active,
    // so there is no active modal one to ask for.
    QTimer answering;
    // Every 10 ms, while may_replace_edits waits, this looks for a visible QMessageBox. Once
    // found, the timer stops and the button whose text matches the answer is clicked.
    QObject::connect(&answering, &QTimer::timeout, [&answering, answer] {
      QMessageBox* question = nullptr;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) question = box;
      }
      if (question == nullptr) return;
      answering.stop();
      for (QAbstractButton* button : question->buttons()) {
        if (button->text() == answer) button->click();
      }
    });
    answering.start(10);
    const bool replace = editor_.may_replace_edits();
    EXPECT_EQ(replace, std::string(answer) == "Replace the edits") << answer;
  }
  // The state still reports the first, cancelled answer; only the replacement is logged.
  EXPECT_EQ(editor_.save_state(), "Not saved yet: Re-init was cancelled");
  EXPECT_THAT(log_, ElementsAre("Unsaved pronunciation edits replaced by Re-init"));
}

}  // namespace
}  // namespace tamsel
