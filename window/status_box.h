// The status box: a multi-line, read-only text box that only ever grows.
// Lines are separated by CR LF, as the command's texts are written.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace mefa::window {

class StatusBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit StatusBox(QWidget* parent = nullptr);

  // Adds the text and a line break at the end of the box (the break goes
  // before the text instead when the box does not end with one). A CR LF in
  // the text starts a new line. The user's selection is dropped, the caret
  // ends up after the new text and the box scrolls to show it.
  void Append(const QString& text);

  // The whole text, lines joined by CR LF.
  QString Text() const;
  // The lines as shown before wrapping; the last is empty when the text
  // ends with a line break.
  QStringList Lines() const;
};

// How a text is laid into the box: CR LF becomes a line break; a lone CR or
// LF, which is no line break here, stays visible as its control picture.
QString BoxLinesOf(const QString& text);

}  // namespace mefa::window
