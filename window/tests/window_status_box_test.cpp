// The status box's append: where each text goes, how lines split, what the
// view shows afterwards, and that nothing is ever lost.
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "convert/convert_picture.h"
#include "window_fixture.h"

namespace mefa::window::test {
namespace {

using StatusBoxTest = WindowTest;

// The last, empty string in the expected list is the line after the closing CR LF: Append puts one
// break after "word", and splitting the text there leaves nothing behind it.
TEST_F(StatusBoxTest, OneWordGivesThreeLines) {
  Status()->Append(QStringLiteral("word"));
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QStringLiteral("word"), QString()}));
  EXPECT_EQ(Status()->Text(), kInitialLine + QStringLiteral("\r\nword\r\n"));
}

// SuccessText carries one CR LF of its own and Append adds the closing one, hence two text lines
// and the empty last one. The space before the inner break has to survive.
TEST_F(StatusBoxTest, CrLfInsideTheTextAddsTwoLines) {
  Status()->Append(QString::fromStdString(SuccessText("/pics/cat.ico")));
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QStringLiteral("The conversion of the image to an icon file is complete. "),
                                        QStringLiteral("The file is saved in: /pics/cat.ico"), QString()}));
}

TEST_F(StatusBoxTest, OnlyCrLfBreaksALine) {
  struct Case {
    QString text;
    QStringList appended_lines;
  };
  // A lone LF or CR stays in its line as a visible symbol, U+240A or U+240D. In "a\r\r\nb" the
  // first CR is alone and becomes a symbol, while the second pairs with the LF and breaks the
  // line. An empty text still costs a line, since its closing break is added all the same.
  const Case cases[] = {
      {QStringLiteral("a\r\nb\r\nc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
      {QStringLiteral("a\nb"), {QStringLiteral("a\u240Ab")}},
      {QStringLiteral("a\rb"), {QStringLiteral("a\u240Db")}},
      {QStringLiteral("a\r\r\nb"), {QStringLiteral("a\u240D"), QStringLiteral("b")}},
      {QStringLiteral("ends\r\n"), {QStringLiteral("ends"), QString()}},
      {QString(), {QString()}},
  };
  for (const Case& c : cases) {
    // A new window per row keeps earlier rows out of the expected lines, which start from the
    // initial line alone.
    MainWindow fresh;
    fresh.Status()->Append(c.text);
    QStringList expected = QStringList({kInitialLine}) + c.appended_lines;
    expected << QString();
    EXPECT_EQ(fresh.Status()->Lines(), expected) << c.text.toStdString();
  }
}

// When the box does not end with a break, the break goes before the new text and none follows it.
// The box then again ends without one, so "y" takes the same path as "x".
TEST_F(StatusBoxTest, TextNotEndingWithALineBreakGetsOneBeforeTheMessage) {
  Status()->setPlainText(QStringLiteral("no break at the end"));
  Status()->Append(QStringLiteral("x"));
  EXPECT_EQ(StatusLines(), QStringList({QStringLiteral("no break at the end"), QStringLiteral("x")}));
  Status()->Append(QStringLiteral("y"));
  EXPECT_EQ(StatusLines(), QStringList({QStringLiteral("no break at the end"), QStringLiteral("x"), QStringLiteral("y")}));
}

// A selection is set up because inserting at the user's cursor would replace characters 2 to 8.
// Append has to work at the end of the document instead and leave the caret there.
TEST_F(StatusBoxTest, DropsTheUsersSelectionAndLeavesTheCaretAfterTheText) {
  QTextCursor selection(Status()->document());
  selection.setPosition(2);
  selection.setPosition(8, QTextCursor::KeepAnchor);
  Status()->setTextCursor(selection);
  ASSERT_TRUE(Status()->textCursor().hasSelection());

  Status()->Append(QStringLiteral("word"));
  const QTextCursor caret = Status()->textCursor();
  EXPECT_FALSE(caret.hasSelection());
  EXPECT_TRUE(caret.atEnd());
  // The selected text is still there: the insertion went to the end.
  EXPECT_EQ(StatusLines().front(), kInitialLine);
}

TEST_F(StatusBoxTest, AfterMoreLinesThanFitTheLastAppendedIsInView) {
  Show();
  for (int i = 0; i < 40; ++i) Status()->Append(QStringLiteral("line %1").arg(i));
  // Layout and scroll ranges are settled by pending events, so they are handled before anything is
  // measured.
  QApplication::processEvents();
  StatusBox& box = *Status();
  const QScrollBar& scroll = *box.verticalScrollBar();
  // Scrolled down as far as needed to show the caret, fully.
  EXPECT_GT(scroll.maximum(), 0);
  EXPECT_GT(scroll.value(), 0);

  const QRect view = box.viewport()->rect();
  // The last block is the empty one after the closing break, so the last appended text is the
  // block before it.
  const QTextBlock last_text = box.document()->lastBlock().previous();
  ASSERT_EQ(last_text.text(), QStringLiteral("line 39"));
  // cursorRect gives viewport coordinates, which is why it can be compared with the viewport's own
  // rectangle.
  EXPECT_TRUE(view.contains(box.cursorRect(QTextCursor(last_text))));
  EXPECT_TRUE(view.contains(box.cursorRect()));
  EXPECT_FALSE(view.contains(box.cursorRect(QTextCursor(box.document()->firstBlock()))));
}

TEST_F(StatusBoxTest, LongLinesWrapInsteadOfScrollingSideways) {
  Show();
  // 400 letters without a space leave no word boundary to wrap at, so the line has to break inside
  // the word.
  Status()->Append(QString(400, u'a'));
  Status()->Append(QStringLiteral("The file is saved in: ") + QString(60, u'x') + QStringLiteral("/") +
                           QString(60, u'y') + QStringLiteral(".ico"));
  QApplication::processEvents();
  EXPECT_EQ(Status()->horizontalScrollBar()->maximum(), 0);
  // The path line is 22 + 60 + 1 + 60 + 4 = 147 characters in one block; more than one layout line
  // proves that it wrapped.
  EXPECT_GT(Status()->document()->lastBlock().previous().layout()->lineCount(), 1);
}

TEST_F(StatusBoxTest, NothingIsLostAfterManyRuns) {
  constexpr int kRuns = 2000;
  const QString success = QString::fromStdString(SuccessText("/pics/cat.ico"));
  for (int i = 0; i < kRuns; ++i) Status()->Append(i % 2 == 0 ? success : QStringLiteral("run %1").arg(i));
  const QStringList lines = StatusLines();
  // Every two runs add three lines, two for a success and one for "run N": 1 + 1000 * 3 + 1 =
  // 3002, with the initial line in front and the empty one at the end. It is an ASSERT because the
  // loop below indexes by this count.
  ASSERT_EQ(lines.size(), 1 + kRuns / 2 * 3 + 1);
  EXPECT_EQ(lines.front(), kInitialLine);
  int line = 1;
  for (int i = 0; i < kRuns; ++i) {
    if (i % 2 == 0) {
      ASSERT_EQ(lines[line++], QStringLiteral("The conversion of the image to an icon file is complete. ")) << i;
      ASSERT_EQ(lines[line++], QStringLiteral("The file is saved in: /pics/cat.ico")) << i;
    } else {
      ASSERT_EQ(lines[line++], QStringLiteral("run %1").arg(i));
    }
  }
  EXPECT_EQ(lines.back(), QString());
}

}  // namespace
}  // namespace mefa::window::test
