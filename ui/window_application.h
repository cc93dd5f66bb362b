// The application object: Qt's application plus the start-up steps of the
// program's main block, the icon and the message loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>
#include <QWidget>

namespace mefa::ui {

// The application's title: the caption of every error box. The window has
// a caption of its own.
inline constexpr char kApplicationTitle[] = "Mefa-Pix";

// Test and benchmark aid: when set (to anything non-empty), the program
// closes its window, as a user would, right after first painting it.
inline constexpr char kExitAfterShownVariable[] = "MEFA_PIX_EXIT_AFTER_SHOWN";

// Why the window cannot start, or nothing when it can. On Unix desktops Qt
// needs DISPLAY or WAYLAND_DISPLAY, unless a platform is chosen by hand.
std::optional<std::string> MissingDisplayMessage(const std::function<bool(const char* name)>& is_set);
std::optional<std::string> MissingDisplayMessage();

class TApplication {
 public:
  // Makes Qt's application object and gives it the program's icon and
  // version.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Nothing of this program registers start-up work of its own.
  void Initialize() {}
  // Each top-level window has its own taskbar entry under Qt; kept so the
  // start-up reads as its steps.
  void SetMainFormOnTaskBar(bool on) { main_form_on_taskbar_ = on; }
  bool MainFormOnTaskBar() const { return main_form_on_taskbar_; }
  // The title heads every error box.
  void SetTitle(const QString& title);
  QString Title() const;

  // Makes a window owned by the application; the first becomes the main
  // window. The reference is cleared when the application destroys it.
  template <class TForm>
  void CreateForm(TForm*& reference) {
    auto form = std::make_unique<TForm>();
    reference = form.get();
    forms_.push_back(std::move(form));
    form_references_.push_back([&reference] { reference = nullptr; });
  }
  QWidget* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

  // Shows the main window and runs the message loop until it is closed.
  int Run();

 private:
  QApplication qt_;
  std::vector<std::unique_ptr<QWidget>> forms_;
  std::vector<std::function<void()>> form_references_;
  bool main_form_on_taskbar_ = false;
};

}  // namespace mefa::ui
