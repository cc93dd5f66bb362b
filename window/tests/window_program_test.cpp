// The program as a whole: where its window goes, when it refuses to start,
// that closing its window ends it with exit code 0, and that it converts
// the pictures it is started with.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>

#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "window/application.h"
#include "window/placement.h"

namespace mefa::window {
namespace {

TEST(Placement, CentresTheOuterFrameInTheAvailableArea) {
  struct Case {
    const char* name;
    QRect available;
    QSize outer;
    QPoint expected;
  };
  const Case cases[] = {
      {"panel at the bottom", {0, 0, 1920, 1040}, {313, 201}, {803, 419}},
      {"odd remainder rounds down", {0, 0, 800, 600}, {297, 162}, {251, 219}},
      {"panel on the left", {48, 0, 1872, 1080}, {313, 201}, {827, 439}},
      {"panel at the top", {0, 32, 1280, 992}, {313, 201}, {483, 427}},
      {"exactly the area", {0, 0, 313, 201}, {313, 201}, {0, 0}},
      {"wider than the area", {0, 0, 200, 600}, {313, 201}, {0, 199}},
      {"larger than an offset area", {48, 32, 200, 100}, {313, 201}, {48, 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(CentredTopLeft(c.available, c.outer), c.expected) << c.name;
}

TEST(MissingDisplay, NeedsADisplayOrAChosenPlatform) {
  const auto with = [](std::set<std::string> set_names) {
    return MissingDisplayMessage([set_names](const char* name) { return set_names.count(name) > 0; });
  };
  const auto message = with({});
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(message->find("no display found"), std::string::npos);
  EXPECT_NE(message->find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
  EXPECT_FALSE(with({"DISPLAY"}).has_value());
  EXPECT_FALSE(with({"WAYLAND_DISPLAY"}).has_value());
  EXPECT_FALSE(with({"QT_QPA_PLATFORM"}).has_value());
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { program_ = QString::fromLocal8Bit(MEFA_PIX_PROGRAM); }

  // Runs the program to its end; false when it had to be killed.
  bool Run(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
    process_.setProcessEnvironment(environment);
    process_.start(program_, arguments);
    if (!process_.waitForStarted(10000)) return false;
    if (process_.waitForFinished(30000)) return true;
    process_.kill();
    process_.waitForFinished();
    return false;
  }

  static QProcessEnvironment OffscreenClosingAfterShown() {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromLatin1(kExitAfterShownVariable), QStringLiteral("1"));
    return environment;
  }

  static QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QString::fromLatin1(name));
    return environment;
  }

  QString program_;
  QProcess process_;
};

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
  ASSERT_TRUE(Run(OffscreenClosingAfterShown())) << "the window was never shown and closed";
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 0);
}

TEST_F(ProgramTest, PicturesNamedAtStartAreConvertedBeforeTheWindowCloses) {
  const mefa::test::TempDir folder;
  folder.Write("notes.txt", {'h', 'i'});
  folder.Write("cat.png", mefa::test::SolidRgbaPng(24, 24, 0x336699FF));
  // Relative names, from the folder the program starts in; a file of the
  // wrong type first, which must not stop the picture after it.
  process_.setWorkingDirectory(QString::fromStdString(folder.path().string()));
  ASSERT_TRUE(Run(OffscreenClosingAfterShown(), {QStringLiteral("notes.txt"), QStringLiteral("cat.png")}))
      << "the window was never shown and closed";
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 0);
  const std::string ico = folder.File("cat.ico");
  ASSERT_TRUE(std::filesystem::exists(ico));
  EXPECT_GT(std::filesystem::file_size(ico), 22u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("notes.ico")));
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndExitsWithOne) {
  ASSERT_TRUE(Run(WithoutDisplay()));
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), 1);
  const QString error_output = QString::fromLocal8Bit(process_.readAllStandardError());
  EXPECT_EQ(error_output,
            QStringLiteral("mefa-pix: no display found; start it from a desktop session "
                           "(or set QT_QPA_PLATFORM=offscreen to run without one)\n"));
}

}  // namespace
}  // namespace mefa::window
