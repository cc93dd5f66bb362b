// The program's main block: the application object, its title, the one
// window, then the message loop until the window is closed.
#include <cstdio>

#include "core/allocator_tuning.h"
#include "ui/form2.h"
#include "ui/window_application.h"

int main(int argc, char* argv[]) {
  // Qt would abort with a cryptic platform-plugin message instead.
  if (const auto missing_display = mefa::ui::MissingDisplayMessage()) {
    std::fprintf(stderr, "%s\n", missing_display->c_str());
    return 1;
  }

  mefa::TuneAllocatorForPictures();
  mefa::ui::TApplication Application(argc, argv);
  Application.Initialize();
  Application.SetMainFormOnTaskBar(true);
  Application.SetTitle(QString::fromUtf8(mefa::ui::kApplicationTitle));
  Application.CreateForm(mefa::ui::Form2);
  return Application.Run();
}
