// The window at start: caption, title, names, places, colours, keys and focus.
#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>

#include "window/appearance.h"
#include "window/application.h"
#include "window/placement.h"
#include "window_fixture.h"

namespace mefa::window::test {
namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, CaptionTitleVersionAndIcon) {
  // The caption and the application title differ in one letter's case, "Mefa-pix" against
  // "Mefa-Pix". String comparison here is case-sensitive, so unifying the two spellings fails one
  // of these checks.
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Mefa-pix"));
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("Mefa-Pix"));
  EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
}

// The window's icon is the set our converter made from the drawn PNGs:
// every size Windows asks for, each with real alpha, and a size that was
// drawn is taken pixel for pixel.
TEST_F(MainWindowTest, IconIsTheConvertedSetWithAlpha) {
  const QIcon icon = window->windowIcon();
  QList<QSize> sizes = icon.availableSizes();
  // The order of the reported sizes is not relied on, while list equality depends on order.
  // Sorting by width alone is enough because the expected sizes are square and differ in width.
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  QList<QSize> expected;
  for (const int side : {16, 20, 24, 32, 40, 48, 64, 96, 256}) expected.append(QSize(side, side));
  EXPECT_EQ(sizes, expected);
  for (const QSize& size : expected) {
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_RGBA8888);
    // A pixmap can come back smaller than the size asked for when the icon lacks that size, so the
    // size is settled before any pixel is judged.
    ASSERT_EQ(image.size(), size);
    // Both flags gather over the whole image. A picture flattened onto a background would have no
    // pixel with alpha 0, and an empty one none with alpha 255, so the size passes only when both
    // kinds occur.
    bool clear = false, opaque = false;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        clear = clear || alpha == 0;
        opaque = opaque || alpha == 255;
      }
    }
    EXPECT_TRUE(clear && opaque) << size.width() << ": no real alpha";
  }
  // Compared premultiplied, as a pixmap holds it.
  const QImage drawn = QImage(QStringLiteral(MEFA_SOURCE_DIR "/resources/icons/mefa-pix-16.png"))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // An unreadable file gives a null image rather than an error, so this stops the test before a
  // pointless comparison.
  ASSERT_FALSE(drawn.isNull());
  // Both sides go through the same format so that equality compares like with like. Premultiplying
  // also drops colour hidden under clear pixels: red 200 with alpha 0 becomes 0 on both sides.
  EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn);
}

TEST_F(MainWindowTest, ControlsKeepTheirObjectNames) {
  // The lookup goes by object name through the whole child tree and gives null when nothing
  // matches, so a renamed control fails here even if it still works.
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("MemoStatus")), Status());
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Btn_Convert")), Button());
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Label1")), Credit());
}

TEST_F(MainWindowTest, ClientAreaAndControlsStandWhereTheLayoutPutsThem) {
  // This is the client size, without the frame. The box spans 4 to 293 of the 297 pixels, leaving
  // 4 on each side; it ends at 77, the button runs from 83 to 130, and the credit starts at 144.
  EXPECT_EQ(window->size(), QSize(297, 162));
  EXPECT_EQ(Status()->geometry(), QRect(4, 4, 289, 73));
  EXPECT_EQ(Button()->geometry(), QRect(64, 83, 175, 47));
  EXPECT_EQ(Credit()->pos(), QPoint(1, 144));
  // Sized to its one line of text.
  EXPECT_EQ(Credit()->size(), Credit()->sizeHint());
  EXPECT_FALSE(Credit()->text().isEmpty());
  EXPECT_FALSE(Credit()->text().contains(u'\n'));
  EXPECT_FALSE(Credit()->wordWrap());
  EXPECT_EQ(Button()->text(), QStringLiteral("Load and convert"));
  EXPECT_TRUE(Button()->description().isEmpty());
  EXPECT_FALSE(Button()->isDefault());
}

TEST_F(MainWindowTest, WindowIsSizeableWithMinimiseAndMaximise) {
  Show();
  // Equal minimum and maximum sizes would pin the window to one size, whatever buttons its frame
  // has.
  EXPECT_NE(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(MainWindowTest, StatusBoxStartsWithItsLineAndAnEmptyLastLine) {
  // The first line is followed by a line break, so splitting the text gives one more, empty entry.
  // The next message is written on that line.
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
  EXPECT_EQ(Status()->Text(), kInitialLine + QStringLiteral("\r\n"));
}

TEST_F(MainWindowTest, StatusBoxIsReadOnlyCreamWrappedAndWithoutScrollBars) {
  const StatusBox& box = *Status();
  EXPECT_TRUE(box.isReadOnly());
  EXPECT_TRUE(box.textInteractionFlags() & Qt::TextSelectableByMouse);
  // Keyboard selection is a flag of its own beside read-only. Selecting all and copying with the
  // keys depends on it.
  EXPECT_TRUE(box.textInteractionFlags() & Qt::TextSelectableByKeyboard);
  EXPECT_FALSE(box.textInteractionFlags() & Qt::TextEditable);
  EXPECT_FALSE(box.isUndoRedoEnabled());
  EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box.palette().color(QPalette::Base), QColor(255, 251, 240));
  // Zero means no limit on the number of lines, so old messages are not dropped as new ones
  // arrive.
  EXPECT_EQ(box.maximumBlockCount(), 0);
}

TEST_F(MainWindowTest, ColoursAndFonts) {
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(215, 228, 242));
  EXPECT_EQ(window->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(Credit()->palette().color(QPalette::WindowText), QColor(67, 78, 84));
  // The casts give the list one element type; three different pointer types would not deduce to
  // one.
  for (const QWidget* control : {static_cast<const QWidget*>(window.get()), static_cast<const QWidget*>(Status()),
                                 static_cast<const QWidget*>(Button())}) {
    EXPECT_EQ(control->font().pixelSize(), 11);
    EXPECT_FALSE(control->font().bold());
  }
  EXPECT_EQ(Credit()->font().pixelSize(), 11);
  EXPECT_TRUE(Credit()->font().bold());
  // The family is checked only where it is installed, so a machine without the font still runs the
  // rest of the test.
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
    EXPECT_EQ(window->font().family(), QStringLiteral("Tahoma"));
  }
  if (QFontDatabase::hasFamily(QStringLiteral("Calibri"))) {
    EXPECT_EQ(Credit()->font().family(), QStringLiteral("Calibri"));
  }
}

TEST_F(MainWindowTest, FirstShownCentredInTheAvailableArea) {
  Show();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_EQ(frame.topLeft(), CentredTopLeft(available, frame.size()));
  // Integer halving can leave the centres one pixel apart. With 801 pixels available and a frame
  // 296 wide, the left edge is 505 / 2 = 252 and the frame's centre 399, against 400 for the area.
  EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
  EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 1);

  // Only once: a place the user gave it stands when it is shown again.
  window->move(available.topLeft() + QPoint(10, 20));
  // Hiding and showing again goes through the show path a second time. Centring on each showing
  // would undo the move just made.
  window->hide();
  Show();
  EXPECT_EQ(window->frameGeometry().topLeft(), available.topLeft() + QPoint(10, 20));
}

TEST_F(MainWindowTest, FocusStartsOnTheButtonAndTabCyclesButtonThenBox) {
  // Keyboard focus is reported only for an active window, so a plain Show() would not be enough
  // here.
  ShowActive();
  EXPECT_EQ(QApplication::focusWidget(), Button());
  QTest::keyClick(Button(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Status());
  // Tab has to leave the text box instead of being taken as a character.
  QTest::keyClick(Status(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Button());
  // Qt delivers Shift+Tab as its own key, Backtab, with the Shift modifier set.
  QTest::keyClick(Button(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Status());
  EXPECT_EQ(Credit()->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTest, ReturnEnterSpaceAndClickOnTheButtonRunTheCommand) {
  ShowActive();
  QTest::keyClick(Button(), Qt::Key_Return);
  // The count runs on through the test, so each step must add exactly one dialog. A key handled
  // twice would show as a jump of two.
  EXPECT_EQ(dialogs_shown, 1);
  // Enter on the number pad is a different key code from Return and carries the keypad modifier,
  // so it needs its own check.
  QTest::keyClick(Button(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(dialogs_shown, 2);
  QTest::keyClick(Button(), Qt::Key_Space);
  EXPECT_EQ(dialogs_shown, 3);
  QTest::mouseClick(Button(), Qt::LeftButton);
  EXPECT_EQ(dialogs_shown, 4);
  // No file was chosen for any of the four dialogs, so none of them may leave a line in the box.
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
}

TEST_F(MainWindowTest, KeysInTheStatusBoxNeitherRunTheCommandNorEdit) {
  ShowActive();
  Status()->setFocus();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_X, Qt::Key_Backspace,
                            Qt::Key_Delete, Qt::Key_Tab}) {
    // The focus is set again before each key because a key such as Tab can move it to another
    // control.
    Status()->setFocus();
    QTest::keyClick(Status(), key);
  }
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  Status()->setFocus();
  QTest::keyClick(Status(), Qt::Key_V, Qt::ControlModifier);
  // Selecting everything first gives Delete something to remove. With the cursor at the end of the
  // text it would change nothing even in an editable box.
  QTest::keyClick(Status(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Status(), Qt::Key_Delete);
  EXPECT_EQ(dialogs_shown, 0);
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
}

TEST_F(MainWindowTest, StatusBoxTextCanBeSelectedAndCopied) {
  ShowActive();
  Status()->Append(QStringLiteral("second line"));
  Status()->setFocus();
  QTest::keyClick(Status(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Status(), Qt::Key_C, Qt::ControlModifier);
  // Copied text has plain line feeds, although the box's own Text() ends lines with CR LF. The
  // final line feed comes from the empty last line.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kInitialLine + QStringLiteral("\nsecond line\n"));
}

TEST_F(MainWindowTest, ResizingOrMaximisingMovesAndGrowsNothing) {
  Show();
  const QRect memo = Status()->geometry();
  const QRect button = Button()->geometry();
  const QRect label = Credit()->geometry();
  // The places recorded before any resizing are the reference for each step, so a drift that
  // builds up over several steps is caught too. The argument names the step in a failure.
  const auto unchanged = [&](const char* after) {
    EXPECT_EQ(Status()->geometry(), memo) << after;
    EXPECT_EQ(Button()->geometry(), button) << after;
    EXPECT_EQ(Credit()->geometry(), label) << after;
    EXPECT_FALSE(Status()->verticalScrollBar()->isVisible()) << after;
  };
  window->resize(700, 500);
  QApplication::processEvents();
  unchanged("enlarged");
  // At a height of 60 the button, which starts at 83, lies wholly outside the client area. It must
  // stay there rather than be squeezed or moved into view.
  window->resize(120, 60);
  QApplication::processEvents();
  unchanged("made smaller than its controls");
  window->showMaximized();
  QApplication::processEvents();
  EXPECT_TRUE(window->isMaximized());
  unchanged("maximised");
  window->showNormal();
  QApplication::processEvents();
  unchanged("restored");
}

}  // namespace
}  // namespace mefa::window::test
