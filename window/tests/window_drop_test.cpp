// Pictures that arrive without the dialog: dropped on the window, or named
// on the command line. Each goes through the real conversion command, in
// order, as if it had been chosen in the dialog.
#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "support/bmp_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "convert/convert_picture.h"
#include "window/application.h"
#include "look_alike_names.h"
#include "window_fixture.h"

namespace mefa::window::test {
namespace {

namespace fs = std::filesystem;
using mefa::test::SolidBmp;
using mefa::test::SolidRgbaPng;
using mefa::test::TempDir;

// Opens with BA where a bitmap has BM. Under a .bmp name it ends in the error box, whereas
// notes.txt below gets a status line.
const std::vector<std::uint8_t> kBrokenBmp = {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

QStringList SuccessLines(const std::string& ico_path) {
  return {QStringLiteral("The conversion of the image to an icon file is complete. "),
          QStringLiteral("The file is saved in: ") + QString::fromStdString(ico_path)};
}

// Goes through QString, so it suits names that are valid UTF-8; the exact-bytes test builds its
// link by hand.
QUrl FileUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// Shows the window for every test, since a drop is sent to its platform window, which must exist
// by then. Each error box also leaves a snapshot of the status lines, so a test can tell between
// which pictures it came.
class DropTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // What the status box held when each error box came up.
    window->SetErrorBox([this](QWidget& owner, const QString& caption, const QString& text) {
      error_boxes.push_back({&owner, caption, text});
      lines_at_error_box.push_back(StatusLines());
    });
    Show();
  }

  // Drags the links over the point and lets go, through the window's
  // platform window as a desktop drag would; true when the window took it.
  bool Drop(const QList<QUrl>& links, const QPoint& at) {
    QMimeData data;
    data.setUrls(links);
    QWindow* platform_window = window->windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(platform_window, &enter);
    // The answer to the enter event decides: after a refusal the drag leaves and no drop is sent,
    // so false can mean that either event was refused.
    if (!enter.isAccepted()) {
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(platform_window, &leave);
      return false;
    }
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(platform_window, &drop);
    // sendEvent() returns after delivery, so the answer is known here; the pictures are converted
    // later, hence WaitUntilIdle().
    return drop.isAccepted();
  }

  // Runs the event loop until the window is idle, for ten seconds at most. On a timeout the ASSERT
  // leaves this helper alone and the test carries on to its own checks.
  void WaitUntilIdle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy(); }, 10000));
  }

  TempDir folder;
  // Grows in step with error_boxes: entry i was taken when box i came up.
  std::vector<QStringList> lines_at_error_box;
};

// The bad file sits between two good ones, so the snapshot must hold cat's lines but not dog's,
// and the final list must hold both in the order dropped.
TEST_F(DropTest, DroppedFilesOnTheStatusBoxAreConvertedInOrderAndAFailureStopsNothing) {
  const std::string cat = folder.Write("cat.bmp", SolidBmp(16, 16, 24, 0x336699));
  const std::string broken = folder.Write("broken.bmp", kBrokenBmp);
  const std::string dog = folder.Write("dog.png", SolidRgbaPng(8, 8, 0x10203040));

  ASSERT_TRUE(Drop({FileUrl(cat), FileUrl(broken), FileUrl(dog)}, Status()->geometry().center()));
  WaitUntilIdle();

  EXPECT_EQ(dialogs_shown, 0);
  ASSERT_EQ(error_boxes.size(), 1u);
  EXPECT_EQ(error_boxes[0].owner, window.get());
  EXPECT_EQ(error_boxes[0].caption, QStringLiteral("Mefa-Pix"));
  EXPECT_EQ(error_boxes[0].text, QStringLiteral("Bitmap image is not valid."));
  // The box came after the first picture and before the last.
  EXPECT_EQ(lines_at_error_box[0], QStringList({kInitialLine}) + SuccessLines(folder.File("cat.ico")) + QStringList({QString()}));
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine}) + SuccessLines(folder.File("cat.ico")) +
                               SuccessLines(folder.File("dog.ico")) + QStringList({QString()}));
  EXPECT_TRUE(fs::exists(folder.File("cat.ico")));
  EXPECT_FALSE(fs::exists(folder.File("broken.ico")));
  EXPECT_TRUE(fs::exists(folder.File("dog.ico")));
}

TEST_F(DropTest, OnlyLocalFilesCountAndOtherLinksAreIgnoredWithoutAWord) {
  const std::string cat = folder.Write("cat.bmp", SolidBmp(4, 4, 24, 0xFF0000));
  const QUrl web(QStringLiteral("https://example.org/dog.png"));
  const QUrl remote_file(QStringLiteral("sftp://host/pics/dog.png"));
  // No file has a NUL in its name; cut there, the name would be cat.bmp's.
  const QUrl cut_short = QUrl::fromEncoded("file://" + QByteArray::fromStdString(cat).toPercentEncoding("/") + "%00.png");

  EXPECT_FALSE(Drop({web, remote_file, cut_short}, Button()->geometry().center()));
  // Gives wrongly queued work a chance to run before the lines are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));

  // One local file among the links is enough for the drop to be taken. The point is near the left
  // edge, not at the centre of a child widget.
  ASSERT_TRUE(Drop({web, FileUrl(cat), remote_file}, QPoint(2, 150)));
  WaitUntilIdle();
  EXPECT_TRUE(error_boxes.empty());
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine}) + SuccessLines(folder.File("cat.ico")) + QStringList({QString()}));
}

// Neither case is a failure for the error box: each gets one line in the status box, in the order
// dropped.
TEST_F(DropTest, UnsupportedOrOversizedDropsGetTheirStatusLines) {
  const std::string notes = folder.Write("notes.txt", {'h', 'i'});
  const std::string wide = folder.Write("wide.bmp", SolidBmp(257, 1, 24, 0xFFFFFF));
  ASSERT_TRUE(Drop({FileUrl(notes), FileUrl(wide)}, Status()->geometry().center()));
  WaitUntilIdle();
  EXPECT_TRUE(error_boxes.empty());
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString::fromUtf8(kUnsupportedTypeText.data(), kUnsupportedTypeText.size()),
                                        QString::fromUtf8(kRefusalText.data(), kRefusalText.size()), QString()}));
}

TEST_F(DropTest, ABusyWindowRefusesDropsAndClicks) {
  const std::string cat = folder.Write("cat.bmp", SolidBmp(4, 4, 24, 0xFF0000));
  // The picture is still waiting when this returns. Nothing before WaitUntilIdle() may run the
  // event loop, or the window could be idle again before the drop and the click are tried.
  window->QueuePictures({cat});
  ASSERT_TRUE(window->Busy());
  EXPECT_FALSE(Drop({FileUrl(folder.Write("dog.bmp", SolidBmp(4, 4, 24, 0x00FF00)))}, Status()->geometry().center()));
  Button()->click();
  EXPECT_EQ(dialogs_shown, 0);

  WaitUntilIdle();
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine}) + SuccessLines(folder.File("cat.ico")) + QStringList({QString()}));
  // A refused drop is forgotten, not kept until the window is free.
  EXPECT_FALSE(fs::exists(folder.File("dog.ico")));
}

#ifndef _WIN32
TEST_F(DropTest, ADroppedUrlNamesTheFileOfItsExactBytes) {
  for (const LookAlike& c : MakeLookAlikes(folder)) {
    const QByteArray path = QByteArray::fromStdString(folder.path().string() + "/" + c.named);
    // Encodes the raw bytes, leaving the slashes: k\xffl.png becomes k%FFl.png, a byte that
    // QString would have replaced. For a/link/../pic.png, link leads to b/sub, so its parent is b
    // and the icon belongs at b/pic.ico.
    const QUrl link = QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
    ASSERT_TRUE(Drop({link}, Status()->geometry().center())) << c.name;
    WaitUntilIdle();
    EXPECT_TRUE(fs::exists(folder.File(c.right_icon))) << c.name;
    EXPECT_FALSE(fs::exists(folder.File(c.wrong_icon))) << c.name;
  }
  EXPECT_TRUE(error_boxes.empty());
}
#endif

TEST(CommandLinePictures, EveryArgumentAfterTheProgramBecomesAnAbsolutePathInOrder) {
  const std::string here = fs::current_path().string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  };
  // Dropping . leaves the same file, but folding sub/.. could name another one when sub is a link,
  // so .. stays. An empty argument joined to the folder would name the folder itself, so it is
  // left out.
  const Case cases[] = {
      {"no pictures", {}, {}},
      {"relative names, in order, \"..\" kept", {"b.png", "sub/../a.bmp"}, {here + "/b.png", here + "/sub/../a.bmp"}},
      {"absolute names stay, \".\" dropped", {here + "/./pics/cat.jpg"}, {here + "/pics/cat.jpg"}},
      {"empty arguments are no files", {"", "c.gif"}, {here + "/c.gif"}},
      {"bytes that are not UTF-8 stay", {"k\xffl.png"}, {here + "/k\xffl.png"}},
      {"after --, names may start with -", {"--", "-dash.png", "--help"}, {here + "/-dash.png", here + "/--help"}},
      {"a lone - after -- too", {"a.png", "--", "-"}, {here + "/a.png", here + "/-"}},
  };
  for (const Case& c : cases) {
    const StartRequest request = ParseArguments(c.arguments);
    EXPECT_EQ(request.action, StartRequest::Action::kOpenWindow) << c.name;
    EXPECT_EQ(request.pictures, c.expected) << c.name;
  }
}

// Qt's own options are no options here: a file name that looks like one
// must not choose the window's plugins or title, nor eat the next name.
TEST(CommandLinePictures, OnlyHelpVersionAndDoubleDashAreOptions) {
  const std::string usage_hint = "Try 'mefa-pix --help' for more information.\n";
  struct Case {
    std::vector<std::string> arguments;
    StartRequest::Action action;
    std::string text;  // whole, or its first line for the help
  };
  // --help wins even with a picture before it and an unknown option after it. A lone - is an
  // unknown option here, though after -- it is a file name. Line breaks in an argument come back
  // as the visible text \r\n, so the message keeps to its two lines.
  const Case cases[] = {
      {{"--help"}, StartRequest::Action::kShowHelp, "Usage: mefa-pix [--] [FILE...]\n"},
      {{"a.png", "--help", "-x"}, StartRequest::Action::kShowHelp, "Usage: mefa-pix [--] [FILE...]\n"},
      {{"--version"}, StartRequest::Action::kShowVersion, "mefa-pix 1.0.0.0\n"},
      {{"-qwindowtitle", "a.png", "b.png"}, StartRequest::Action::kUsageError,
       "mefa-pix: unknown option '-qwindowtitle'\n" + usage_hint},
      {{"a.png", "-platformpluginpath", "/tmp/x"}, StartRequest::Action::kUsageError,
       "mefa-pix: unknown option '-platformpluginpath'\n" + usage_hint},
      {{"--style=fusion"}, StartRequest::Action::kUsageError, "mefa-pix: unknown option '--style=fusion'\n" + usage_hint},
      {{"-"}, StartRequest::Action::kUsageError, "mefa-pix: unknown option '-'\n" + usage_hint},
      {{"-\r\nfake line"}, StartRequest::Action::kUsageError,
       "mefa-pix: unknown option '-\\r\\nfake line'\n" + usage_hint},
  };
  for (const Case& c : cases) {
    const StartRequest request = ParseArguments(c.arguments);
    EXPECT_EQ(request.action, c.action) << c.text;
    EXPECT_TRUE(request.pictures.empty()) << c.text;
    // Compares the start alone, because the help rows give just the first line of the text.
    EXPECT_TRUE(request.text.starts_with(c.text)) << request.text;
  }
}

TEST_F(DropTest, AUsageErrorIsShownInTheStatusBoxAndNothingIsConverted) {
  const std::string picture = folder.Write("a.png", SolidRgbaPng(4, 4, 0x10203040));
  // The picture stands after the bad option and is still not opened: one unknown option cancels
  // the whole request.
  StartWith(*window, ParseArguments({"-qwindowtitle", picture}));
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->Busy());
  // The message is one text with two line ends; the box shows it as two lines.
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QStringLiteral("mefa-pix: unknown option '-qwindowtitle'"),
                                        QStringLiteral("Try 'mefa-pix --help' for more information."), QString()}));
  EXPECT_FALSE(fs::exists(folder.File("a.ico")));
}

}  // namespace
}  // namespace mefa::window::test
