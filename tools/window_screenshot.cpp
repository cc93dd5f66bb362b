// Renders the main window, as it looks at start, to a PNG file; run it under
// Qt's offscreen platform to look at the window without a desktop.
//   mefa-pix-screenshot OUTPUT.png
#include <cstdio>

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QTest>

#include "window/application.h"
#include "window/main_window.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mefa-pix-screenshot OUTPUT.png\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  QApplication application(argc, argv);
  mefa::window::SetUpApplication();
  mefa::window::MainWindow window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "mefa-pix-screenshot: the window was never shown\n");
    return 1;
  }
  if (!window.grab().save(output, "PNG")) {
    std::fprintf(stderr, "mefa-pix-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
