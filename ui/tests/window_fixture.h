// A fresh main window per test, shown on the offscreen platform, with its
// dialog and error box replaced by recorders.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCommandLinkButton>
#include <QString>
#include <QTest>

#include "ui/form2.h"
#include "ui/window_memo.h"

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& lines, std::ostream* out) {
  *out << '{';
  for (const QString& line : lines) *out << " \"" << line.toStdString() << '"';
  *out << " }";
}

namespace mefa::ui::test {

struct ShownErrorBox {
  QWidget* owner;
  QString caption;
  QString text;
};

class WindowTest : public ::testing::Test {
 protected:
  // Both seams are replaced before the form is shown, so no click can open a real dialog and block
  // the test.
  void SetUp() override {
    form = std::make_unique<TForm2>();
    form->OpenDialog = [this](QWidget&) {
      ++dialogs_shown;
      return next_choice;
    };
    form->ErrorBox = [this](QWidget& owner, const QString& caption, const QString& text) {
      // Only the owner's address is kept, so it may be compared but not used once the form is
      // gone.
      error_boxes.push_back({&owner, caption, text});
    };
  }

  void Show() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // QApplication::focusWidget() reports a widget only while its window is active, so focus tests
  // need this and not just Show. A failed assertion here ends the helper, not the calling test.
  void ShowActive() {
    Show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  QStringList StatusLines() const { return form->MemoStatus->Lines(); }

  std::unique_ptr<TForm2> form;
  // Empty by default, which the command takes as a cancelled dialog; set a path to make it
  // convert.
  std::optional<std::string> next_choice;
  int dialogs_shown = 0;
  std::vector<ShownErrorBox> error_boxes;
};

inline const QString kInitialLine = QString::fromUtf8(kInitialStatusLine);

}  // namespace mefa::ui::test
