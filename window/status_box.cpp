#include "window/status_box.h"

#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include "window/appearance.h"

namespace mefa::window {
namespace {

constexpr char16_t kSymbolForLineFeed = u'\u240A';
constexpr char16_t kSymbolForCarriageReturn = u'\u240D';

}  // namespace

QString BoxLinesOf(const QString& text) {
  QString lines;
  lines.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      lines += u'\n';
      ++i;
    } else if (c == u'\r') {
      lines += QChar(kSymbolForCarriageReturn);
    } else if (c == u'\n') {
      lines += QChar(kSymbolForLineFeed);
    } else {
      lines += c;
    }
  }
  return lines;
}

StatusBox::StatusBox(QWidget* parent) : QPlainTextEdit(parent) {
  // Select and copy, never edit; Tab leaves the box instead of typing.
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setTabChangesFocus(true);
  setUndoRedoEnabled(false);
  // Long lines wrap at the box's width (inside a word when they must); no
  // scroll bars, but the view still follows the caret.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

  QPalette colours = palette();
  colours.setColor(QPalette::Base, QtColour(kStatusBoxBackground));
  colours.setColor(QPalette::Text, kTextColour);
  // A selection is shown only while the box has the focus.
  colours.setColor(QPalette::Inactive, QPalette::Highlight, QtColour(kStatusBoxBackground));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, kTextColour);
  setPalette(colours);
}

void StatusBox::Append(const QString& text) {
  QTextDocument* box = document();
  const QTextBlock last_line = box->lastBlock();
  const bool at_line_start = box->isEmpty() || (box->blockCount() > 1 && last_line.length() == 1);

  QTextCursor end(box);
  end.movePosition(QTextCursor::End);
  const QString lines = BoxLinesOf(text);
  end.insertText(at_line_start ? lines + u'\n' : u'\n' + lines);

  setTextCursor(end);
  ensureCursorVisible();
}

QString StatusBox::Text() const { return Lines().join(QStringLiteral("\r\n")); }

QStringList StatusBox::Lines() const {
  QStringList lines;
  for (QTextBlock line = document()->firstBlock(); line.isValid(); line = line.next()) lines << line.text();
  return lines;
}

}  // namespace mefa::window
