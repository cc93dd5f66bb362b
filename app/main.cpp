// The window program: one main window until it is closed. Pictures named on
// the command line are converted as soon as the window is up.
#include <cstdio>

#include <QApplication>

#include "window/application.h"
#include "window/main_window.h"

int main(int argc, char* argv[]) {
  // Qt would abort with a cryptic platform-plugin message instead.
  if (const auto missing_display = mefa::window::MissingDisplayMessage()) {
    std::fprintf(stderr, "%s\n", missing_display->c_str());
    return 1;
  }

  QApplication application(argc, argv);
  mefa::window::SetUpApplication();

  mefa::window::MainWindow window;
  window.QueuePictures(mefa::window::PicturesFromArguments(QApplication::arguments()));
  mefa::window::CloseAfterShownWhenAsked(window);
  window.show();
  return QApplication::exec();
}
