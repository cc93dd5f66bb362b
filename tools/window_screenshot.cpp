// Renders the main window, as it looks at start, to a PNG file; run it under
// Qt's offscreen platform to look at the window without a desktop.
//   mefa-pix-screenshot OUTPUT.png
#include <cstdio>

#include <QPixmap>
#include <QString>
#include <QTest>

#include "ui/form2.h"
#include "ui/window_application.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mefa-pix-screenshot OUTPUT.png\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  mefa::ui::TApplication application(argc, argv);
  application.Initialize();
  application.SetMainFormOnTaskBar(true);
  application.SetTitle(QString::fromUtf8(mefa::ui::kApplicationTitle));
  application.CreateForm(mefa::ui::Form2);
  mefa::ui::Form2->show();
  if (!QTest::qWaitForWindowExposed(mefa::ui::Form2)) {
    std::fprintf(stderr, "mefa-pix-screenshot: the window was never shown\n");
    return 1;
  }
  if (!mefa::ui::Form2->grab().save(output, "PNG")) {
    std::fprintf(stderr, "mefa-pix-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
