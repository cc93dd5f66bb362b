// One application object for every window test, set up as the program's
// main does (all but its window and message loop).
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "window/application.h"

int main(int argc, char** argv) {
  // Headless by default, also when test discovery runs the binary.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  mefa::window::SetUpApplication();
  return RUN_ALL_TESTS();
}
