#include "app/pronunciations_editor.h"

#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

  QApplication& app_ = testing::test_application();
  testing::TempWorkDir dir_;
  std::vector<Pronunciations> used_;
  std::vector<std::string> log_;
  PronunciationsEditor editor_{Pronunciations(std::vector<Pronunciation>{{"Lef\xc3\xa8vre", "Le fev ruh"}}),
                               [this](const Pronunciations& p) { used_.push_back(p); },
                               [this](const std::string& line) { log_.push_back(line); }, "tamselSettings.json"};
};

TEST_F(PronunciationsEditorTest, AddsChangesAndRemovesRows) {
  type(QString::fromUtf8("  \xc3\x96stlund "), "Ost lund");
  click(editor_.add_button());
  // A listed name, whatever its case, gets the new spoken form instead of a second row.
  type(QString::fromUtf8("LEF\xc3\x88VRE"), "Le fevr");
  click(editor_.add_button());
  EXPECT_THAT(rows(), ElementsAre("LEF\xc3\x88VRE -> Le fevr", "\xc3\x96stlund -> Ost lund"));

  editor_.table()->selectRow(1);
  EXPECT_EQ(editor_.written_field()->text().toStdString(), "\xc3\x96stlund");
  type("Oestlund", "Est lund");
  click(editor_.change_button());
  EXPECT_THAT(rows(), ElementsAre("LEF\xc3\x88VRE -> Le fevr", "Oestlund -> Est lund"));

  // Renamed onto a listed name: that name is listed once.
  editor_.table()->selectRow(1);
  type(QString::fromUtf8("lef\xc3\xa8vre"), "Le fev");
  click(editor_.change_button());
  EXPECT_THAT(rows(), ElementsAre("lef\xc3\xa8vre -> Le fev"));

  editor_.table()->selectRow(0);
  click(editor_.remove_button());
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(editor_.save_state(), "Not saved yet");
  EXPECT_TRUE(used_.empty());
}

TEST_F(PronunciationsEditorTest, RefusesAnEmptyNameAndAChangeWithoutSelection) {
  type("   ", "nothing");
  click(editor_.add_button());
  EXPECT_EQ(editor_.save_state(), "Type the written name first");
  editor_.table()->clearSelection();
  editor_.table()->setCurrentCell(-1, -1);
  type("Other", "other");
  click(editor_.change_button());
  EXPECT_EQ(editor_.save_state(), "Select a row and type its written name");
  EXPECT_THAT(rows(), ElementsAre("Lef\xc3\xa8vre -> Le fev ruh"));
}

TEST_F(PronunciationsEditorTest, SavePutsTheListInUseAndWritesItKeepingTheOtherKeys) {
  write_file("tamselSettings.json", R"({"events": [{"eventId": "E1"}], "pronunciations": {}, "speech": {"engine": "local"}})");
  type(QString::fromUtf8("\xc3\x96stlund"), "Ost lund");
  click(editor_.add_button());
  click(editor_.save_button());
  ASSERT_EQ(used_.size(), 1U);
  EXPECT_EQ(used_[0].apply("Anna \xc3\x96STLUND"), "Anna Ost lund");
  EXPECT_EQ(Json::parse(read_file("tamselSettings.json")).dump(),
            R"({"events":[{"eventId":"E1"}],"pronunciations":{"Lefèvre":"Le fev ruh","Östlund":"Ost lund"},)"
            R"("speech":{"engine":"local"}})");
  EXPECT_EQ(editor_.save_state(), "Saved");
  EXPECT_THAT(log_, ElementsAre("Pronunciations saved: 2 names"));
}

TEST_F(PronunciationsEditorTest, AFailedSaveKeepsTheListInUseAndSaysWhy) {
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
  EXPECT_EQ(editor_.save_state(), "");
}

}  // namespace
}  // namespace tamsel
