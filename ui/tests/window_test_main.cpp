// One application object for every window test, set up as the program's
// main block does (all but its message loop).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "ui/window_application.h"

int main(int argc, char** argv) {
  // Headless by default, also when test discovery runs the binary.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  testing::InitGoogleTest(&argc, argv);
  mefa::ui::TApplication application(argc, argv);
  application.Initialize();
  application.SetMainFormOnTaskBar(true);
  application.SetTitle(QString::fromUtf8(mefa::ui::kApplicationTitle));
  return RUN_ALL_TESTS();
}
