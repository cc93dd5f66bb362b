// The native window from a chosen 4000 × 3000 JPEG to its preview drawn,
// with the windows set chosen, beside its peer in the same run: the set
// command alone on the same file. Google Benchmark is not built for
// Windows here, so this times both the same way (median of the runs) and
// prints the ratio. Each run writes a new icon, as a first conversion
// does. Run it under Wine with a display (xvfb-run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "convert/icon_set.h"
#include "core/paths.h"
#include "support/jpeg_builder.h"
#include "support/temp_dir.h"
#include "window/main_window_windows.h"

namespace {

constexpr int kRuns = 15;

double MedianMilliseconds(const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> times;
  prepare();
  run();  // warm up: caches, the fonts, the first allocation of the rows
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int wmain() {
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const mefa::test::TempDir folder;
  const std::string photo =
      folder.Write("photo.jpg", mefa::test::MakeJpeg(4000, 3000, mefa::test::GradientRgb(4000, 3000)));

  const std::string icon = folder.File("photo.ico");
  const auto remove_icon = [&icon] { std::filesystem::remove(mefa::PathFromUtf8(icon)); };
  const mefa::IconSetRequest request{*mefa::ParseSizeList("windows"), false};
  const double alone = MedianMilliseconds(remove_icon, [&] { mefa::ConvertToIconSet(photo, request, [](const std::string&) {}); });

  mefa::window::MainWindow window(GetModuleHandleW(nullptr));
  window.SetPictureChooser([&photo](HWND) { return photo; });
  bool failed = false;
  window.SetErrorBox([&failed](HWND, const std::string&, const std::string&) { failed = true; });
  window.ChooseSizes("windows");
  window.Show(SW_SHOWNORMAL);
  const double through_window = MedianMilliseconds(remove_icon, [&] {
    SendMessageW(window.ConvertButton(), BM_CLICK, 0, 0);
    // Every cell painted now, not when the message loop gets to it.
    RedrawWindow(window.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  });
  if (failed || window.Cells().size() != 9) {
    std::fprintf(stderr, "the window did not show the set\n");
    return 1;
  }
  std::printf("set command alone:            %8.1f ms (median of %d)\n", alone, kRuns);
  std::printf("window, choice to preview:    %8.1f ms (median of %d)\n", through_window, kRuns);
  std::printf("ratio window / command:       %8.2f\n", through_window / alone);
  OleUninitialize();
  return 0;
}
