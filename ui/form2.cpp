/*
 * Builds the main window and runs its one command. A click goes to RunConvertCommand, which calls
 * Btn_ConvertClick; that gets a path from OpenDialog and passes it to ConvertPicture, whose report
 * lines are appended to MemoStatus. An exception on the way ends in HandleException, which is
 * given ErrorBox to show it with. The first show as a top-level window also centres it on the
 * primary screen.
 */
#include "ui/form2.h"

#include <exception>

#include <QCommandLinkButton>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>

#include "convert/convert_picture.h"
#include "ui/window_appearance.h"
#include "ui/window_file_dialog.h"
#include "ui/window_memo.h"
#include "ui/window_placement.h"

namespace mefa::ui {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QWidget(parent),
      Btn_Convert(new QCommandLinkButton(QString::fromUtf8(kBtnConvertCaption), this)),
      Label1(new QLabel(QString::fromUtf8(kCreditText), this)),
      MemoStatus(new TMemo(this)),
      OpenDialog(&ExecuteOpenDialog),
      ErrorBox(&ShowErrorMessageBox) {
  setWindowTitle(QString::fromUtf8(kFormCaption));
  resize(kClientSize);
  setFont(WindowFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, clGradientInactiveCaption);
  colours.setColor(QPalette::WindowText, clWindowText);
  colours.setColor(QPalette::ButtonText, clWindowText);
  setPalette(colours);
  setAutoFillBackground(true);

  // Fixed places, no layout: resizing the window moves and grows nothing.
  MemoStatus->setGeometry(kMemoStatusBounds);
  MemoStatus->Append(QString::fromUtf8(kInitialStatusLine));
  MemoStatus->moveCursor(QTextCursor::Start);

  Btn_Convert->setGeometry(kBtnConvertBounds);
  Btn_Convert->setFont(WindowFont());
  // Enter on the focused button runs it as Space does; outside a dialog
  // this makes no button a default one.
  Btn_Convert->setAutoDefault(true);
  connect(Btn_Convert, &QAbstractButton::clicked, this, &TForm2::RunConvertCommand);

  Label1->setFont(CreditFont());
  QPalette credit_colours = Label1->palette();
  credit_colours.setColor(QPalette::WindowText, clInactiveCaptionText);
  Label1->setPalette(credit_colours);
  Label1->move(kLabel1Position);
  // Comes after the font and text are set, because the label's size is worked out from them.
  Label1->adjustSize();

  setTabOrder(Btn_Convert, MemoStatus);
  Btn_Convert->setFocus();
}

void TForm2::Btn_ConvertClick(QObject* /*Sender*/) {
  const std::optional<std::string> chosen_path = OpenDialog(*this);
  // No path means nothing was chosen: the command ends without a line in the status box.
  if (!chosen_path) return;
  ConvertPicture(*chosen_path,
                 [this](const std::string& text) { MemoStatus->Append(QString::fromStdString(text)); });
}

void TForm2::RunConvertCommand() {
  try {
    Btn_ConvertClick(Btn_Convert);
  } catch (...) {
    // Qt does not support exceptions passing through its event loop, so none may leave this slot.
    // The current exception exists only inside the handler.
    HandleException(std::current_exception(), *this, ErrorBox);
  }
}

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown as a child widget, the form keeps placed_ false, so a later show as a window still
  // centres it.
  if (placed_ || !isWindow()) return;
  placed_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(CentredTopLeft(screen->availableGeometry(), frameGeometry().size()));
  }
}

}  // namespace mefa::ui
