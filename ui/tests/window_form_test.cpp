// The window at start: caption, title, places, colours, keys and focus.
#include <QApplication>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>

#include "ui/window_appearance.h"
#include "ui/window_application.h"
#include "ui/window_placement.h"
#include "window_fixture.h"

namespace mefa::ui::test {
namespace {

using FormTest = WindowTest;

TEST_F(FormTest, CaptionTitleVersionAndIcon) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Mefa-pix"));
  // The title and the window caption differ in one letter's case, "Mefa-Pix" against "Mefa-pix",
  // so each is checked on its own.
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("Mefa-Pix"));
  EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
  const QList<QSize> sizes = form->windowIcon().availableSizes();
  for (const int side : {16, 32, 48, 64, 128, 256}) EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}

// The numbers are written out and not taken from the form's constants, so a changed constant fails
// here.
TEST_F(FormTest, ClientAreaAndControlsStandWhereTheLayoutPutsThem) {
  EXPECT_EQ(form->size(), QSize(297, 162));
  EXPECT_EQ(form->MemoStatus->geometry(), QRect(4, 4, 289, 73));
  EXPECT_EQ(form->Btn_Convert->geometry(), QRect(64, 83, 175, 47));
  EXPECT_EQ(form->Label1->pos(), QPoint(1, 144));
  // Sized to its one line of text.
  EXPECT_EQ(form->Label1->size(), form->Label1->sizeHint());
  EXPECT_FALSE(form->Label1->text().isEmpty());
  EXPECT_FALSE(form->Label1->text().contains(u'\n'));
  EXPECT_FALSE(form->Label1->wordWrap());
  EXPECT_EQ(form->Btn_Convert->text(), QStringLiteral("Load and convert"));
  EXPECT_TRUE(form->Btn_Convert->description().isEmpty());
  // The constructor turns on autoDefault, which must not make this a default button outside a
  // dialog.
  EXPECT_FALSE(form->Btn_Convert->isDefault());
}

TEST_F(FormTest, WindowIsSizeableWithMinimiseAndMaximise) {
  Show();
  // Equal minimum and maximum sizes would fix the window's size.
  EXPECT_NE(form->minimumSize(), form->maximumSize());
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(FormTest, StatusBoxStartsWithItsLineAndAnEmptyLastLine) {
  // Append ends its text with a line break, so the list holds an empty string after the first
  // line, and the joined text ends in "\r\n".
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
  EXPECT_EQ(form->MemoStatus->Text(), kInitialLine + QStringLiteral("\r\n"));
}

TEST_F(FormTest, StatusBoxIsReadOnlyCreamWrappedAndWithoutScrollBars) {
  const TMemo& box = *form->MemoStatus;
  EXPECT_TRUE(box.isReadOnly());
  EXPECT_TRUE(box.textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(box.textInteractionFlags() & Qt::TextSelectableByKeyboard);
  // Checked beside isReadOnly because the interaction flags can be set separately: selecting must
  // be on while editing is off.
  EXPECT_FALSE(box.textInteractionFlags() & Qt::TextEditable);
  EXPECT_FALSE(box.isUndoRedoEnabled());
  EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box.palette().color(QPalette::Base), QColor(255, 251, 240));
  // Zero means no limit, so early status lines are not dropped as more are appended.
  EXPECT_EQ(box.maximumBlockCount(), 0);
}

TEST_F(FormTest, ColoursAndFonts) {
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(215, 228, 242));
  EXPECT_EQ(form->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(form->Label1->palette().color(QPalette::WindowText), QColor(67, 78, 84));
  // The casts give the three different widget types one common type, which the braced list needs.
  for (const QWidget* control : {static_cast<const QWidget*>(form.get()), static_cast<const QWidget*>(form->MemoStatus),
                                 static_cast<const QWidget*>(form->Btn_Convert)}) {
    EXPECT_EQ(control->font().pixelSize(), 11);
    EXPECT_FALSE(control->font().bold());
  }
  EXPECT_EQ(form->Label1->font().pixelSize(), 11);
  EXPECT_TRUE(form->Label1->font().bold());
  // The family is checked only where the font is installed; the pixel size and weight must hold on
  // every machine.
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
    EXPECT_EQ(form->font().family(), QStringLiteral("Tahoma"));
  }
  if (QFontDatabase::hasFamily(QStringLiteral("Calibri"))) {
    EXPECT_EQ(form->Label1->font().family(), QStringLiteral("Calibri"));
  }
}

TEST_F(FormTest, FirstShownCentredInTheAvailableArea) {
  Show();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect frame = form->frameGeometry();
  // The whole frame is centred, title bar and borders included, not just the client area.
  EXPECT_EQ(frame.topLeft(), CentredTopLeft(available, frame.size()));
  // An odd remainder cannot be split evenly: 800 less 297 leaves 503, or 251 and 252. One pixel of
  // difference is therefore allowed.
  EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
  EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 1);

  // Only once: a place the user gave it stands when it is shown again.
  form->move(available.topLeft() + QPoint(10, 20));
  // Hiding and showing sends a second show event, which must return early because placed_ is
  // already set.
  form->hide();
  Show();
  EXPECT_EQ(form->frameGeometry().topLeft(), available.topLeft() + QPoint(10, 20));
}

TEST_F(FormTest, FocusStartsOnTheButtonAndTabCyclesButtonThenBox) {
  ShowActive();
  EXPECT_EQ(QApplication::focusWidget(), form->Btn_Convert);
  QTest::keyClick(form->Btn_Convert, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->MemoStatus);
  QTest::keyClick(form->MemoStatus, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->Btn_Convert);
  // With two stops in the cycle, going back from the button reaches the box just as going forward
  // does.
  QTest::keyClick(form->Btn_Convert, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->MemoStatus);
  // The label takes no focus, which keeps it out of the tab cycle.
  EXPECT_EQ(form->Label1->focusPolicy(), Qt::NoFocus);
}

// next_choice stays empty, so each run stops after the dialog. The counter must rise by exactly
// one per key or click, which also catches a key that fires twice, and the status box must stay as
// it was.
TEST_F(FormTest, ReturnEnterSpaceAndClickOnTheButtonRunTheCommand) {
  ShowActive();
  QTest::keyClick(form->Btn_Convert, Qt::Key_Return);
  EXPECT_EQ(dialogs_shown, 1);
  QTest::keyClick(form->Btn_Convert, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(dialogs_shown, 2);
  QTest::keyClick(form->Btn_Convert, Qt::Key_Space);
  EXPECT_EQ(dialogs_shown, 3);
  QTest::mouseClick(form->Btn_Convert, Qt::LeftButton);
  EXPECT_EQ(dialogs_shown, 4);
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
}

TEST_F(FormTest, KeysInTheStatusBoxNeitherRunTheCommandNorEdit) {
  ShowActive();
  form->MemoStatus->setFocus();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_X, Qt::Key_Backspace,
                            Qt::Key_Delete, Qt::Key_Tab}) {
    // Focus is set again on each round, so a key that moves it, as Tab does, cannot affect the
    // next one.
    form->MemoStatus->setFocus();
    QTest::keyClick(form->MemoStatus, key);
  }
  // Known text on the clipboard makes a paste that got through show up in the status lines.
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  form->MemoStatus->setFocus();
  QTest::keyClick(form->MemoStatus, Qt::Key_V, Qt::ControlModifier);
  // Selecting everything first means that a working Delete would empty the box, which the last
  // check would notice.
  QTest::keyClick(form->MemoStatus, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form->MemoStatus, Qt::Key_Delete);
  EXPECT_EQ(dialogs_shown, 0);
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QString()}));
}

TEST_F(FormTest, StatusBoxTextCanBeSelectedAndCopied) {
  ShowActive();
  form->MemoStatus->Append(QStringLiteral("second line"));
  form->MemoStatus->setFocus();
  QTest::keyClick(form->MemoStatus, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form->MemoStatus, Qt::Key_C, Qt::ControlModifier);
  // The copied text has plain "\n" breaks, unlike the "\r\n" of Text(). The final break comes from
  // the empty last line, which is part of the selection.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kInitialLine + QStringLiteral("\nsecond line\n"));
}

TEST_F(FormTest, ResizingOrMaximisingMovesAndGrowsNothing) {
  Show();
  const QRect memo = form->MemoStatus->geometry();
  const QRect button = form->Btn_Convert->geometry();
  const QRect label = form->Label1->geometry();
  // Compares with the places taken before the first resize, not with those of the previous step,
  // so small shifts cannot add up unseen. The argument names the failing step.
  const auto unchanged = [&](const char* after) {
    EXPECT_EQ(form->MemoStatus->geometry(), memo) << after;
    EXPECT_EQ(form->Btn_Convert->geometry(), button) << after;
    EXPECT_EQ(form->Label1->geometry(), label) << after;
    EXPECT_FALSE(form->MemoStatus->verticalScrollBar()->isVisible()) << after;
  };
  form->resize(700, 500);
  // Handles pending resize events first; otherwise the check could run before the window has
  // reacted.
  QApplication::processEvents();
  unchanged("enlarged");
  // At 120 by 60 the button, whose top is at 83, lies wholly outside the window. It must be cut
  // off, not moved or shrunk.
  form->resize(120, 60);
  QApplication::processEvents();
  unchanged("made smaller than its controls");
  form->showMaximized();
  QApplication::processEvents();
  EXPECT_TRUE(form->isMaximized());
  unchanged("maximised");
  form->showNormal();
  QApplication::processEvents();
  unchanged("restored");
}

}  // namespace
}  // namespace mefa::ui::test
