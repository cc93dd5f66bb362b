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
#include <QLabel>
#include <QString>
#include <QTest>

#include "window/main_window.h"
#include "window/status_box.h"

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& lines, std::ostream* out) {
  *out << '{';
  for (const QString& line : lines) *out << " \"" << line.toStdString() << '"';
  *out << " }";
}

namespace mefa::window::test {

// The core's failure kinds, raised as the conversion would raise them.
// Named in window_failures.cpp alone, so that a rename below is one edit.
[[noreturn]] void ThrowReadFailure(const std::string& message);
[[noreturn]] void ThrowOpenFailure(const std::string& message);
[[noreturn]] void ThrowInvalidPicture(const std::string& message);
// Only inside a catch block: the invalid-picture failure wrapping the one
// being handled.
[[noreturn]] void ThrowInvalidPictureWrappingCurrent(const std::string& message);
// The failure the user chose, which is never shown.
[[noreturn]] void ThrowCancelled();

struct ShownErrorBox {
  QWidget* owner;
  QString caption;
  QString text;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>();
    window->SetPictureChooser([this](QWidget&) {
      ++dialogs_shown;
      return next_choice;
    });
    window->SetErrorBox([this](QWidget& owner, const QString& caption, const QString& text) {
      error_boxes.push_back({&owner, caption, text});
    });
  }

  void Show() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void ShowActive() {
    Show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  StatusBox* Status() const { return window->Status(); }
  QCommandLinkButton* Button() const { return window->ConvertButton(); }
  QLabel* Credit() const { return window->Credit(); }
  QStringList StatusLines() const { return window->Status()->Lines(); }

  std::unique_ptr<MainWindow> window;
  std::optional<std::string> next_choice;
  int dialogs_shown = 0;
  std::vector<ShownErrorBox> error_boxes;
};

inline const QString kInitialLine = QString::fromUtf8(kInitialStatusLine);

}  // namespace mefa::window::test
