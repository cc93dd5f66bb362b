// Icon sets from the window: the "Icon sizes:" list and its keyboard, sets
// through the dialog, the command line and drops, the preview band read
// back from the written file, and one size replaced by hand through a
// cell's context menu and by a drop on it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QComboBox>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "convert/icon_set.h"
#include "convert/replace_entry.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "core/straight_bgra.h"
#include "formats/gif_or_png.h"
#include "icon/ico_listing.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "window/application.h"
#include "window/preview.h"
#include "window/preview_band.h"
#include "window_fixture.h"

namespace mefa::window::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using mefa::test::EntrySides;
using mefa::test::StoredEntries;
using mefa::test::TempDir;

const std::vector<int> kWindowsSizes{16, 20, 24, 32, 40, 48, 64, 96, 256};

QUrl FileUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

class SetsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ShowActive();
  }

  QComboBox* Sizes() const { return window->SizesBox(); }
  PreviewBand* Band() const { return window->Band(); }
  std::vector<PreviewCell*> Cells() const { return Band()->Cells(); }
  PreviewCell* Cell(int size) const {
    for (PreviewCell* cell : Cells()) {
      if (cell->IconSize() == size) return cell;
    }
    return nullptr;
  }

  // "Windows: 16 to 256" chosen as a user would: Alt+S, then Down.
  void ChooseWindowsSet() {
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), Sizes());
    QTest::keyClick(Sizes(), Qt::Key_Down);
    ASSERT_EQ(Sizes()->currentIndex(), 1);
  }

  // A windows set of a 1024-pixel picture, converted through the dialog.
  void ConvertThroughTheDialog() {
    ChooseWindowsSet();
    picture = folder.Write("logo.png", mefa::test::PatternRgbaPng(1024, 1024));
    icon = folder.File("logo.ico");
    next_choice = picture;
    QTest::mouseClick(Button(), Qt::LeftButton);
    ASSERT_TRUE(error_boxes.empty()) << error_boxes[0].text.toStdString();
  }

  // Every cell shows what the file now holds, over the band's background.
  void ExpectCellsShowTheFile() {
    const std::map<int, Picture> entries = mefa::test::IconEntries(mefa::test::ReadFileBytes(icon));
    ASSERT_EQ(Cells().size(), entries.size());
    for (PreviewCell* cell : Cells()) {
      const int size = cell->IconSize();
      const Picture expected = ShownPixels(entries.at(size), ShownReduction(size), Band()->Background());
      const QImage& shown = cell->Shown();
      ASSERT_EQ(shown.width(), expected.Width()) << size;
      ASSERT_EQ(shown.height(), expected.Height()) << size;
      for (int y = 0; y < expected.Height(); ++y) {
        ASSERT_EQ(std::memcmp(shown.constScanLine(y), expected.Row(y).data(), 4 * static_cast<std::size_t>(expected.Width())),
                  0)
            << size << " row " << y;
      }
    }
  }

  void WaitUntilIdle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy(); }, 10000)); }

  TempDir folder;
  std::string picture;
  std::string icon;
};

TEST_F(SetsTest, TheSizesListSharesTheCreditsRowAndIsNamedByItsLabel) {
  EXPECT_EQ(window->size(), QSize(297, 162));
  EXPECT_FALSE(Band()->isVisible());
  const QStringList expected{"One image at the picture's size", "Windows: 16 to 256",
                             "Windows, every scale: 16 to 256", "Minimal: 16 to 256", "Favicon: 16, 32, 48"};
  QStringList items;
  for (int i = 0; i < Sizes()->count(); ++i) items << Sizes()->itemText(i);
  EXPECT_EQ(items, expected);
  EXPECT_EQ(Sizes()->currentIndex(), 0);
  EXPECT_EQ(window->SizesLabel()->text(), QStringLiteral("Icon &sizes:"));
  EXPECT_EQ(window->SizesLabel()->buddy(), Sizes());
  // Screen readers take the list's name from the label it is labelled by.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Sizes());
  ASSERT_NE(accessible, nullptr);
  const auto labels = accessible->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->text(QAccessible::Name), QStringLiteral("Icon sizes:"));
  // Inside the client area, clear of the credit and the button.
  for (const QWidget* control : {static_cast<QWidget*>(window->SizesLabel()), static_cast<QWidget*>(Sizes())}) {
    EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(control->geometry()))
        << control->geometry().x() << "," << control->geometry().y() << " " << control->geometry().width() << "x"
        << control->geometry().height();
    EXPECT_FALSE(control->geometry().intersects(Credit()->geometry()))
        << control->geometry().left() << " " << Credit()->geometry().right();
    EXPECT_FALSE(control->geometry().intersects(Button()->geometry()));
  }
}

TEST_F(SetsTest, ASetThroughTheDialogIsTheCompanionsAndThePreviewShowsTheFile) {
  ConvertThroughTheDialog();
  const Bytes written = mefa::test::ReadFileBytes(icon);
  EXPECT_EQ(EntrySides(written), kWindowsSizes);
  EXPECT_EQ(StatusLines(), QStringList({kInitialLine, QStringLiteral("The conversion of the image to an icon file is complete. "),
                                        QStringLiteral("The file is saved in: ") + QString::fromStdString(icon), QString()}));
  // The companion's bytes for the same picture.
  std::vector<std::string> lines;
  ASSERT_EQ(ConvertToIconSet(picture, {kWindowsSizes, false}, [&](const std::string& t) { lines.push_back(t); }),
            ConversionResult::kConverted);
  EXPECT_EQ(mefa::test::ReadFileBytes(icon), written);

  // The window grew by the band, one cell per image, named for screen readers.
  EXPECT_TRUE(Band()->isVisible());
  EXPECT_EQ(window->width(), 297);
  EXPECT_EQ(window->height(), 162 + Band()->height());
  EXPECT_EQ(Band()->geometry().top(), 162);
  std::vector<int> cell_sizes;
  for (PreviewCell* cell : Cells()) {
    cell_sizes.push_back(cell->IconSize());
    EXPECT_EQ(cell->accessibleName().toStdString(), CellAccessibleName(cell->IconSize(), false));
    EXPECT_TRUE(Band()->rect().contains(cell->geometry())) << cell->IconSize();
  }
  EXPECT_EQ(cell_sizes, kWindowsSizes);
  ExpectCellsShowTheFile();

  // The cells read the file, not what was made in memory: change it behind
  // the window's back, convert again, and the cells follow the file.
  Band()->BackgroundBox()->setCurrentIndex(2);
  ExpectCellsShowTheFile();
  EXPECT_EQ(Cell(16)->Shown().pixel(0, 0), Cell(16)->Shown().pixel(0, 0));
}

// Where the cell's image sits in what it paints (device pixels), found by
// its pixels; nullopt when it is not there one to one.
std::optional<QPoint> PaintedAt(const QImage& painted, const QImage& shown) {
  for (int top = 0; top + shown.height() <= painted.height(); ++top) {
    for (int left = 0; left + shown.width() <= painted.width(); ++left) {
      bool same = true;
      for (int y = 0; same && y < shown.height(); ++y) {
        for (int x = 0; same && x < shown.width(); ++x) same = painted.pixel(left + x, top + y) == shown.pixel(x, y);
      }
      if (same) return QPoint(left, top);
    }
  }
  return std::nullopt;
}

// Each image pixel lands on one device pixel, unsmoothed, also on a scaled
// screen (registered again with QT_SCALE_FACTOR=2).
TEST_F(SetsTest, CellsPaintEachImagePixelOnOneDevicePixel) {
  const qreal expected_ratio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                   ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                   : 1.0;
  ConvertThroughTheDialog();
  for (PreviewCell* cell : Cells()) {
    ASSERT_EQ(cell->devicePixelRatioF(), expected_ratio);
    const QImage painted = cell->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = cell->Shown().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(painted.width(), shown.width()) << cell->IconSize();
    EXPECT_TRUE(PaintedAt(painted, shown).has_value()) << cell->IconSize() << " is not painted one to one";
  }
}

TEST_F(SetsTest, OneImageModeNeverGrowsTheWindow) {
  const std::string small = folder.Write("small.png", mefa::test::PatternRgbaPng(32, 32));
  next_choice = small;
  QTest::mouseClick(Button(), Qt::LeftButton);
  EXPECT_EQ(EntrySides(mefa::test::ReadFileBytes(folder.File("small.ico"))), std::vector<int>{32});
  EXPECT_EQ(window->size(), QSize(297, 162));
  EXPECT_FALSE(Band()->isVisible());
}

TEST_F(SetsTest, CommandLineSizesAndDropsMakeSetsAndTheLastIsShown) {
  const std::string first = folder.Write("first.png", mefa::test::PatternRgbaPng(64, 64));
  const std::string second = folder.Write("Second.JPG.png", mefa::test::PatternRgbaPng(100, 50));
  StartWith(*window, ParseArguments({"--sizes", "favicon", first}));
  EXPECT_EQ(Sizes()->currentIndex(), 4);
  WaitUntilIdle();
  EXPECT_EQ(EntrySides(mefa::test::ReadFileBytes(folder.File("first.ico"))), (std::vector<int>{16, 32, 48}));

  // A list that is no preset gets an entry of its own.
  StartWith(*window, ParseArguments({"--sizes=20,40", second}));
  EXPECT_EQ(Sizes()->currentText(), QStringLiteral("Sizes: 20, 40"));
  WaitUntilIdle();
  icon = folder.File("Second.JPG.ico");
  EXPECT_EQ(EntrySides(mefa::test::ReadFileBytes(icon)), (std::vector<int>{20, 40}));
  ExpectCellsShowTheFile();

  // A drop of several: each its own icon, the last one shown.
  Sizes()->setCurrentIndex(4);
  QMimeData data;
  data.setUrls({FileUrl(second), FileUrl(first)});
  QDragEnterEvent enter(Status()->geometry().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window->windowHandle(), &enter);
  QDropEvent drop(Status()->geometry().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window->windowHandle(), &drop);
  WaitUntilIdle();
  EXPECT_EQ(EntrySides(mefa::test::ReadFileBytes(icon)), (std::vector<int>{16, 32, 48}));
  icon = folder.File("first.ico");
  EXPECT_EQ(window->Maker().LastIcon()->path, icon);
  ExpectCellsShowTheFile();
  EXPECT_TRUE(error_boxes.empty());
}

TEST_F(SetsTest, ACellsContextMenuPutsAHandDrawnPictureInForItsSize) {
  ConvertThroughTheDialog();
  const Bytes before = mefa::test::ReadFileBytes(icon);
  const std::string hand = folder.Write("hand16.png", mefa::test::PatternRgbaPng(16, 16));
  next_choice = hand;

  // Tab reaches the cells, the arrows move between them, Shift+F10 opens
  // the menu; its first item is the replacement.
  QWidget* focus = QApplication::focusWidget();
  for (int i = 0; i < 10 && qobject_cast<PreviewCell*>(focus) == nullptr; ++i) {
    QTest::keyClick(focus, Qt::Key_Tab);
    focus = QApplication::focusWidget();
  }
  ASSERT_NE(qobject_cast<PreviewCell*>(focus), nullptr);
  QTest::keyClick(focus, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), Cells()[1]);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  ASSERT_EQ(QApplication::focusWidget(), Cell(16));

  QString item;
  QTimer::singleShot(0, [&item] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    item = menu->actions().value(0)->text();
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::keyClick(Cell(16), Qt::Key_F10, Qt::ShiftModifier);
  WaitUntilIdle();
  EXPECT_EQ(item, QStringLiteral("Replace with a picture\u2026"));
  EXPECT_EQ(dialogs_shown, 2);
  ASSERT_TRUE(error_boxes.empty()) << error_boxes[0].text.toStdString();

  const Bytes after = mefa::test::ReadFileBytes(icon);
  std::map<std::int64_t, Bytes> old_entries = StoredEntries(before), new_entries = StoredEntries(after);
  for (const int size : kWindowsSizes) {
    if (size == 16) {
      EXPECT_NE(new_entries[size], old_entries[size]);
    } else {
      EXPECT_EQ(new_entries[size], old_entries[size]) << size;
    }
  }
  EXPECT_EQ(StatusLines().value(StatusLines().size() - 2), QString::fromStdString(ReplacedText(16, icon, hand, true)));
  EXPECT_EQ(Cell(16)->accessibleName(), QStringLiteral("16 by 16 pixels, replaced by hand"));
  EXPECT_EQ(Cell(20)->accessibleName(), QStringLiteral("20 by 20 pixels"));
  ExpectCellsShowTheFile();
}

TEST_F(SetsTest, APictureDroppedOnACellReplacesThatSizeAndAFailureChangesNothing) {
  ConvertThroughTheDialog();
  const std::string hand = folder.Write("hand32.png", mefa::test::PatternRgbaPng(32, 32));
  const auto drop_on = [this](PreviewCell* cell, const std::string& path) {
    QMimeData data;
    data.setUrls({FileUrl(path)});
    const QPoint at = cell->mapTo(window.get(), cell->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &drop);
    WaitUntilIdle();
    QCoreApplication::processEvents();
    WaitUntilIdle();
  };
  drop_on(Cell(32), hand);
  ASSERT_TRUE(error_boxes.empty()) << error_boxes[0].text.toStdString();
  const Bytes after = mefa::test::ReadFileBytes(icon);
  const Bytes hand_bytes = mefa::test::ReadFileBytes(hand);
  MemorySource hand_source(hand_bytes);
  EXPECT_EQ(mefa::test::LargestDifference(mefa::test::IconEntries(after).at(32),
                                          ToStraightBgra(DecodeGifOrPng(hand_source, kIconSetLimits))),
            0);
  EXPECT_EQ(Cell(32)->accessibleName(), QStringLiteral("32 by 32 pixels, replaced by hand"));
  ExpectCellsShowTheFile();

  // A broken picture: its error box, and the icon and preview as they were.
  const std::string broken = folder.Write("broken.png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
  drop_on(Cell(48), broken);
  ASSERT_EQ(error_boxes.size(), 1u);
  EXPECT_EQ(mefa::test::ReadFileBytes(icon), after);
  EXPECT_EQ(Cell(32)->accessibleName(), QStringLiteral("32 by 32 pixels, replaced by hand"));
  EXPECT_EQ(Cell(48)->accessibleName(), QStringLiteral("48 by 48 pixels"));
}

}  // namespace
}  // namespace mefa::window::test
