// The error box's framing and the system texts inside failure messages.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "imaging/errors.h"
#include "core/paths.h"
#include "convert/failure_text.h"

namespace mefa {
namespace {

struct FramingCase {
  const char* message;
  const char* shown;
};

// The last character's code decides. '?', ':' and digits lie above the full stop and gain one;
// '!', ')', quotes, blanks and line ends lie below and do not. The last case ends in byte 0xA9,
// which must count as 169 and not as a negative char. An empty message stays empty.
TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersAbovePoint) {
  const FramingCase cases[] = {
      {"Bitmap image is not valid", "Bitmap image is not valid."},
      {"Stream read error.", "Stream read error."},
      {"Is it?", "Is it?."},
      {"JPEG error #53", "JPEG error #53."},
      {"Ends in a colon:", "Ends in a colon:."},
      {"Done!", "Done!"},
      {"(closed)", "(closed)"},
      {"Cannot open file \"x\"", "Cannot open file \"x\""},
      {"trailing space ", "trailing space "},
      {"line\r\n", "line\r\n"},
      {"", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9."},
  };
  for (const FramingCase& c : cases) {
    EXPECT_EQ(ErrorBoxText(c.message), c.shown) << "message: " << c.message;
  }
}

TEST(FailureMessages, OpenErrorNamesTheAbsolutePathAndTheSystemText) {
  // A relative name goes in, but the message must show the absolute path.
  const EFOpenError error = CannotOpenFile("missing.bmp", ENOENT);
  EXPECT_EQ(error.Message(),
            "Cannot open file \"" + AbsolutePathText("missing.bmp") + "\". No such file or directory");
  EXPECT_EQ(std::string(error.what()), error.Message());
}

TEST(FailureMessages, SystemErrorHasTwoBlanksAndTheTextOnItsOwnLine) {
  const EOSError error = SystemError(ENOMEM);
  EXPECT_EQ(error.Message(), "System Error.  Code: " + std::to_string(ENOMEM) + ".\r\n" + SystemErrorText(ENOMEM));
  EXPECT_EQ(error.ErrorCode(), ENOMEM);
}

TEST(FailureMessages, SystemTextLosesTrailingBlanksAndFullStops) {
  for (int code : {ENOENT, EACCES, EISDIR, ENOSPC}) {
    const std::string text = ErrnoText(code);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    // The cast keeps bytes above 127 from comparing as negative where char is signed.
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
    EXPECT_LE(text.size(), 256u);
  }
}

TEST(FailureMessages, JpegErrorCarriesTheLibraryNumber) {
  EXPECT_EQ(JpegError(53).Message(), "JPEG error #53");
  // Seen through the more general EInvalidGraphic, the error must still give the JPEG text, since
  // a handler may know only that type.
  const EInvalidGraphic& as_graphic = JpegError(1);
  EXPECT_EQ(as_graphic.Message(), "JPEG error #1");
}

}  // namespace
}  // namespace mefa
