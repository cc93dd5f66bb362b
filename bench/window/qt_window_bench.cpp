// The Qt window from a chosen 4000 × 3000 JPEG to its preview drawn, with
// the windows set chosen, beside its peer in the same run: the set command
// alone on the same file. The difference is what the window adds (reading
// the icon back, the cells, painting). Each run writes a new icon, as a
// first conversion does: replacing one would add the disk sync of the safe
// save to both. Runs on Qt's offscreen platform.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QCommandLinkButton>

#include "convert/icon_set.h"
#include "core/allocator_tuning.h"
#include "support/jpeg_builder.h"
#include "support/temp_dir.h"
#include "window/application.h"
#include "window/main_window.h"
#include "window/preview_band.h"

namespace {

const mefa::test::TempDir& Folder() {
  static const mefa::test::TempDir folder;
  return folder;
}

const std::string& Photo() {
  static const std::string path =
      Folder().Write("photo.jpg", mefa::test::MakeJpeg(4000, 3000, mefa::test::GradientRgb(4000, 3000)));
  return path;
}

void RemoveIcon(benchmark::State& state) {
  state.PauseTiming();
  std::filesystem::remove(Folder().File("photo.ico"));
  state.ResumeTiming();
}

void SetCommandAlone(benchmark::State& state) {
  const mefa::IconSetRequest request{*mefa::ParseSizeList("windows"), false};
  for (auto _ : state) {
    RemoveIcon(state);
    if (mefa::ConvertToIconSet(Photo(), request, [](const std::string&) {}) != mefa::ConversionResult::kConverted) {
      state.SkipWithError("not converted");
    }
  }
}

void QtWindowToPreviewDrawn(benchmark::State& state) {
  mefa::window::MainWindow window;
  window.SetPictureChooser([](QWidget&) { return Photo(); });
  window.SetErrorBox([&state](QWidget&, const QString&, const QString&) { state.SkipWithError("error box"); });
  window.SizesBox()->setCurrentIndex(1);
  window.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    RemoveIcon(state);
    // The click converts, reads the icon back and lays out the cells; the
    // repaint draws them.
    window.ConvertButton()->click();
    window.repaint();
  }
  if (window.Band()->Cells().size() != 9) state.SkipWithError("no preview");
}

BENCHMARK(SetCommandAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(QtWindowToPreviewDrawn)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  int qt_argument_count = 1;
  QApplication application(qt_argument_count, argv);
  mefa::window::SetUpApplication();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
