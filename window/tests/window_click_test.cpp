// A whole click on the button: the dialog's choice goes through the real
// conversion command; results reach the status box, failures the error box.
#include <filesystem>
#include <new>
#include <stdexcept>

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "support/bmp_builder.h"
#include "support/temp_dir.h"
#include "convert/convert_picture.h"
#include "window/file_dialog.h"
#include "window_fixture.h"

namespace mefa::window::test {
namespace {

namespace fs = std::filesystem;
using mefa::test::SolidBmp;
using mefa::test::TempDir;

// The trailing space belongs to the expected text: whole lists of lines are compared, so a trimmed
// line would fail.
const QString kFirstSuccessLine = QStringLiteral("The conversion of the image to an icon file is complete. ");

class ClickTest : public WindowTest {
 protected:
  void Click() { Button()->click(); }

  QStringList SuccessLines(const std::string& ico_path) const {
    return {kFirstSuccessLine, QStringLiteral("The file is saved in: ") + QString::fromStdString(ico_path)};
  }

  TempDir folder;
};

TEST_F(ClickTest, ConvertsTheChosenBmpBesideItAndReportsTwoLines) {
  next_choice = folder.Write("cat.bmp", SolidBmp(16, 16, 24, 0x336699));
  Click();
  const std::string ico = folder.File("cat.ico");
  EXPECT_EQ(dialogs_shown, 1);
  EXPECT_TRUE(error_boxes.empty());
  // The box's list ends in an empty entry even when nothing was reported, so each expected list
  // ends with QString().
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine}) + SuccessLines(ico) + QStringList({QString()}));
  ASSERT_TRUE(fs::exists(ico));
  // An icon file's 6-byte header and one 16-byte directory entry make 22 bytes, so a larger file
  // holds more than an empty frame.
  EXPECT_GT(fs::file_size(ico), 22u);
}

TEST_F(ClickTest, CancelAppendsNothingAndWritesNothing) {
  next_choice.reset();
  Click();
  EXPECT_EQ(dialogs_shown, 1);
  EXPECT_TRUE(error_boxes.empty());
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(ClickTest, OversizedPictureGetsTheRefusalLineOnly) {
  // 257 by 1: one side that is too long is enough for the refusal, however short the other is.
  next_choice = folder.Write("wide.bmp", SolidBmp(257, 1, 24, 0xFFFFFF));
  Click();
  EXPECT_TRUE(error_boxes.empty());
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString::fromUtf8(kRefusalText.data(), kRefusalText.size()),
                                        QString()}));
  EXPECT_FALSE(fs::exists(folder.File("wide.ico")));
}

TEST_F(ClickTest, FailureGoesToTheErrorBoxAndTheWindowCarriesOn) {
  // Fourteen bytes, as long as a bitmap file header, but opening with BA instead of BM.
  next_choice = folder.Write("broken.bmp", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Click();
  ASSERT_EQ(error_boxes.size(), 1u);
  EXPECT_EQ(error_boxes[0].owner, window.get());
  EXPECT_EQ(error_boxes[0].caption, QStringLiteral("Mefa-Pix"));
  EXPECT_EQ(error_boxes[0].text, QStringLiteral("Bitmap image is not valid."));
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
  EXPECT_FALSE(fs::exists(folder.File("broken.ico")));

  // The next click starts afresh.
  next_choice = folder.Write("dog.bmp", SolidBmp(32, 8, 32, 0x102030));
  Click();
  // The recorder is not cleared between the clicks, so a count still at one means the second click
  // raised no box.
  EXPECT_EQ(error_boxes.size(), 1u);
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine}) + SuccessLines(folder.File("dog.ico")) + QStringList({QString()}));
}

// Throws each failure from the chooser, so the window's handling is tested without a file. The
// box's text is the message with a full stop added unless it ends in one: "disk full" becomes
// "disk full.", "Done." stays, "Why?" becomes "Why?." and an empty message stays empty.
TEST_F(ClickTest, FailuresOfEveryKindAreFramedUnderTheTitle) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    QString text;
  };
  const Case cases[] = {
      {"core failure", [] { ThrowReadFailure("Stream read error"); }, QStringLiteral("Stream read error.")},
      {"ends in a full stop", [] { ThrowInvalidPicture("Done."); }, QStringLiteral("Done.")},
      {"ends in a question mark", [] { ThrowOpenFailure("Why?"); }, QStringLiteral("Why?.")},
      {"empty message", [] { ThrowInvalidPicture(""); }, QString()},
      {"standard exception", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full.")},
      {"out of memory", [] { throw std::bad_alloc(); }, QStringLiteral("Out of memory.")},
      {"wrapped failure", [] {
         // The outer failure carries the inner one nested inside it; the box is expected to show
         // the inner message and not the outer.
         try {
           ThrowReadFailure("inner words");
         } catch (...) {
           ThrowInvalidPictureWrappingCurrent("outer words");
         }
       }, QStringLiteral("inner words.")},
  };
  for (const Case& c : cases) {
    error_boxes.clear();
    // Holds a reference to the current row, and is replaced on the next pass. The return is never
    // reached, but the compiler cannot know that raise() throws.
    window->SetPictureChooser([&c](QWidget&) -> std::optional<std::string> {
      c.raise();
      return std::nullopt;
    });
    Click();
    ASSERT_EQ(error_boxes.size(), 1u) << c.name;
    EXPECT_EQ(error_boxes[0].caption, QStringLiteral("Mefa-Pix")) << c.name;
    EXPECT_EQ(error_boxes[0].text, c.text) << c.name;
  }
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
}

TEST_F(ClickTest, AbortShowsNothing) {
  window->SetPictureChooser([this](QWidget&) -> std::optional<std::string> {
    ++dialogs_shown;
    ThrowCancelled();
  });
  Click();
  // Shows that the chooser did run, so the silence below comes from the cancelled failure and not
  // from a dead click.
  EXPECT_EQ(dialogs_shown, 1);
  EXPECT_TRUE(error_boxes.empty());
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
}

TEST_F(ClickTest, RealErrorBoxHasTheErrorIconOneOkAndIsModal) {
  window->SetErrorBox(&ShowErrorMessageBox);
  next_choice = folder.Write("broken.bmp", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Show();
  bool inspected = false;
  // Click() blocks in the box's own event loop, so the checks are queued beforehand and run inside
  // that loop. A failed ASSERT leaves just the lambda, which is why inspected is checked
  // afterwards.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Mefa-Pix"));
    EXPECT_EQ(box->text(), QStringLiteral("Bitmap image is not valid."));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->parentWidget(), window.get());
    box->accept();
  });
  Click();
  EXPECT_TRUE(inspected);
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
}

TEST_F(ClickTest, RealDialogStartsInTheCurrentFolderFilteredToTheFourTypes) {
  // The current folder belongs to the whole process, so it is put back for later tests.
  const QString previous_folder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.path().string())));
  folder.Write("cat.bmp", SolidBmp(4, 4, 24, 0xFF0000));
  window->SetPictureChooser(&ExecuteOpenDialog);
  Show();

  // First cancelled, then a file chosen.
  for (const bool accept : {false, true}) {
    bool inspected = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      inspected = true;
      EXPECT_EQ(dialog->nameFilters(), QStringList({QStringLiteral("Images (*.bmp *.jpg *.gif *.png)")}));
      // Both paths are resolved first, as the temporary folder may be reached through a symbolic
      // link.
      EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir::current().canonicalPath());
      EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
      if (accept) {
        dialog->selectFile(QStringLiteral("cat.bmp"));
        // QFileDialog::accept() is protected; through QDialog it is public and, being virtual,
        // still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
      } else {
        dialog->reject();
      }
    });
    Click();
    EXPECT_TRUE(inspected);
  }
  QDir::setCurrent(previous_folder);
  EXPECT_TRUE(error_boxes.empty());
  // The initial line, two success lines and the empty last entry: the cancelled pass added none.
  EXPECT_EQ(StatusLines().size(), 4);
  EXPECT_TRUE(fs::exists(folder.File("cat.ico")));
}

TEST(DialogFilter, PairsBecomeQtFilters) {
  EXPECT_EQ(QtNameFilters(kDialogFilter), QStringLiteral("Images (*.bmp *.jpg *.gif *.png)"));
  // Names and patterns alternate between bars; each pair becomes one Qt filter, and Qt parts
  // filters with ;;.
  EXPECT_EQ(QtNameFilters("Pictures|*.bmp|All|*"), QStringLiteral("Pictures (*.bmp);;All (*)"));
  EXPECT_EQ(QtNameFilters(""), QString());
}

}  // namespace
}  // namespace mefa::window::test
