// The window program: one main window until it is closed. Pictures named on
// the command line are converted as soon as the window is up.
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "window/application.h"
#include "window/main_window.h"

int main(int argc, char* argv[]) {
  using mefa::window::StartRequest;
  // Names arrive as the raw bytes of argv, exactly as the kernel will read
  // them; no Qt string comes in between.
  const StartRequest request =
      mefa::window::ParseArguments(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
  if (request.action == StartRequest::Action::kShowHelp || request.action == StartRequest::Action::kShowVersion) {
    std::fputs(request.text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  const bool usage_error = request.action == StartRequest::Action::kUsageError;
  if (usage_error) std::fputs(request.text.c_str(), stderr);

  // Qt would abort with a cryptic platform-plugin message instead.
  if (const auto missing_display = mefa::window::MissingDisplayMessage()) {
    std::fprintf(stderr, "%s\n", missing_display->c_str());
    return 1;
  }

  // Qt takes its own options from what it is given: give it the program's
  // name alone, so that no file name can choose its plugins or its title.
  char program_name[] = "mefa-pix";
  char* qt_arguments[] = {argc > 0 && argv[0] != nullptr ? argv[0] : program_name, nullptr};
  int qt_argument_count = 1;
  QApplication application(qt_argument_count, qt_arguments);
  mefa::window::SetUpApplication();

  mefa::window::MainWindow window;
  mefa::window::StartWith(window, request);
  mefa::window::CloseAfterShownWhenAsked(window);
  window.show();
  const int status = QApplication::exec();
  return usage_error ? mefa::window::kExitUsage : status;
}
