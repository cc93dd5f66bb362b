// Renders the main window, as it looks at start, to a PNG file; run it under
// Qt's offscreen platform to look at the window without a desktop. Given
// the window's own arguments after the output (--sizes LIST PICTURE), it
// converts them first, so the preview band shows.
//   mefa-pix-screenshot OUTPUT.png [ARGUMENT...]
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QTest>

#include "window/application.h"
#include "window/main_window.h"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mefa-pix-screenshot OUTPUT.png [ARGUMENT...]\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  int qt_argument_count = 1;
  QApplication application(qt_argument_count, argv);
  mefa::window::SetUpApplication();
  mefa::window::MainWindow window;
  mefa::window::StartWith(window, mefa::window::ParseArguments(arguments));
  window.show();
  if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&window] { return !window.Busy(); }, 30000)) {
    std::fprintf(stderr, "mefa-pix-screenshot: the window was never shown\n");
    return 1;
  }
  QTest::qWait(50);
  if (!window.grab().save(output, "PNG")) {
    std::fprintf(stderr, "mefa-pix-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
