// The window shows names as names: whatever a file is called, its lines in
// the status box and its error box read as the companion prints them.
#include <filesystem>
#include <string>
#include <vector>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "cli/cli.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "convert/printable_text.h"
#include "window_fixture.h"

namespace mefa::window::test {
namespace {

namespace fs = std::filesystem;
using mefa::test::SolidRgbaPng;
using mefa::test::TempDir;

// The space at the end belongs to the message, and the comparison is exact.
const QString kFirstSuccessLine = QStringLiteral("The conversion of the image to an icon file is complete. ");

class NamesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
  }

  // Queued pictures are converted while the event loop runs, so the helper keeps it running until
  // the window is idle, for ten seconds at most. Results must not be read before that.
  void ConvertAll(const std::vector<std::string>& paths) {
    window->QueuePictures(paths);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy(); }, 10000));
  }

  // What the companion writes on standard error for the path, without its
  // program name and final line break.
  static std::string CompanionError(const std::string& path) {
    std::string err;
    RunConvertCli({"--", path}, [](std::string_view) {}, [&err](std::string_view text) { err += text; });
    const std::string prefix = "mefa-pix-convert: ";
    EXPECT_TRUE(err.starts_with(prefix) && err.ends_with("\n")) << err;
    // The prefix is 18 characters long and the line break one, so what is kept is the text's
    // length less 19, starting at position 18.
    return err.substr(prefix.size(), err.size() - prefix.size() - 1);
  }

  TempDir folder;
};

#ifndef _WIN32
// Left out on Windows, whose file names cannot hold these control characters.
TEST_F(NamesTest, LineBreaksInANameAddNoLinesToTheStatusBoxNorTheErrorBox) {
  // CR LF, and the paragraph separator, which the box also takes as a break.
  const std::string fake = "cat\r\nThe conversion of the image to an icon file is complete. \xe2\x80\xa9x";
  const std::string picture = folder.Write(fake + ".png", SolidRgbaPng(4, 4, 0x336699FF));
  // The hex escape ends at the letter l, which is no hex digit, so the name holds one control
  // character followed by "line".
  const std::string missing = folder.File("dog\r\nfake\n\x01line.png");
  ConvertAll({picture, missing});

  ASSERT_TRUE(fs::exists(folder.File(fake + ".ico"))) << "the real name is used";
  const std::string printed_icon = EscapedPath(folder.File(fake + ".ico"));
  // The doubled backslashes stand for printed backslashes: the name must show the four characters
  // \r\n, not the two control characters.
  EXPECT_NE(printed_icon.find("cat\\r\\nThe conversion"), std::string::npos) << printed_icon;
  // The file name contains the success message itself. Printed raw, it would add a false success
  // line and lengthen this list; escaped, it stays within the one line about the saved file.
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, kFirstSuccessLine,
                                        QStringLiteral("The file is saved in: ") + QString::fromStdString(printed_icon),
                                        QString()}));
  ASSERT_EQ(error_boxes.size(), 1u);
  const std::string expected_box = "Cannot open file \"" + EscapedPath(missing) + "\". No such file or directory.";
  EXPECT_EQ(error_boxes[0].text.toStdString(), expected_box);
  EXPECT_EQ(error_boxes[0].text.toStdString(), CompanionError(missing)) << "the companion prints the same words";
}
#endif

TEST_F(NamesTest, MarkupInANameIsShownAsTextInTheRealErrorBox) {
  // The fixture normally records error boxes. This puts the real message box back, since only that
  // can show how markup is drawn.
  window->SetErrorBox(&ShowErrorMessageBox);
  const std::string missing = folder.File("<h1>Hacked<font color=red>.png");
  bool inspected = false;
  // The timer must be set before the click. The modal box holds up click() until it closes, and
  // the timer fires inside the box's own event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // This is the name Qt gives the label that draws the message. The label is checked as well as
    // the box because it is what interprets the text.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text().toStdString(), "Cannot open file \"" + missing + "\". No such file or directory.");
    box->accept();
  });
  next_choice = missing;
  Button()->click();
  // Without this the test would pass when no box had opened and none of the checks inside the
  // timer had run.
  EXPECT_TRUE(inspected);
}

}  // namespace
}  // namespace mefa::window::test
