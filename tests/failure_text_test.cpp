// The error box's framing and the system texts inside failure messages.
#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/failures.h"
#include "core/paths.h"
#include "convert/failure_text.h"

namespace mefa {
namespace {

struct FramingCase {
  const char* message;
  const char* shown;
};

// The last byte decides: above '.' (0x2E) a full stop is added, otherwise the text stays. So '?',
// ':' and digits get one, while '!', ')', quotes, blanks and line ends do not. The bytes must
// compare as unsigned: 0xA9, the end of the UTF-8 "é", counts as above. An empty message stays
// empty.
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
  // The relative name is shown as an absolute path, and the system's text ends the message without
  // a full stop.
  const OpenFailure error = CannotOpenFile("missing.bmp", ENOENT);
  EXPECT_EQ(error.Message(),
            "Cannot open file \"" + AbsolutePathText("missing.bmp") + "\". No such file or directory");
  EXPECT_EQ(std::string(error.what()), error.Message());
}

TEST(FailureMessages, SystemTextLosesTrailingBlanksAndFullStops) {
  for (int code : {ENOENT, EACCES, EISDIR, ENOSPC}) {
    const std::string text = ErrnoText(code);
    // Asserted, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    // The cast keeps bytes of 128 and above from counting as negative where char is signed.
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
    EXPECT_LE(text.size(), 256u);
  }
}

TEST(FailureMessages, JpegErrorCarriesTheLibraryNumber) {
  EXPECT_EQ(JpegError(53).Message(), "JPEG error #53");
  // Compiles only while JpegError gives an InvalidPicture or a type derived from it, so handlers
  // for InvalidPicture catch it too. The reference keeps the temporary alive to the end of the
  // test.
  const InvalidPicture& as_graphic = JpegError(1);
  EXPECT_EQ(as_graphic.Message(), "JPEG error #1");
}

// Runs the function and hands back what it threw, of whatever type, still alive after the handler
// ends. It returns null when nothing was thrown.
std::exception_ptr Thrown(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(FailureMessages, OneMappingForEveryKindOfFailure) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    // No value means nothing is to be shown, which is not the same as an empty message.
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"a failure of ours", [] { throw InvalidPicture("Invalid image"); }, "Invalid image"},
      {"nested: the innermost words win",
       [] {
         try {
           throw ReadFailure("inner words");
         } catch (...) {
           // Called inside the handler, because throw_with_nested attaches the exception being
           // handled at that moment.
           std::throw_with_nested(InvalidPicture("outer words"));
         }
       },
       "inner words"},
      {"nested with an empty inner message: the outer words stay",
       [] {
         try {
           throw ReadFailure("");
         } catch (...) {
           // The empty inner message must not win, or the user would see no words at all.
           std::throw_with_nested(InvalidPicture("outer words"));
         }
       },
       "outer words"},
      {"memory from the library", [] { throw std::bad_alloc(); }, std::string(kOutOfMemory)},
      {"any standard exception", [] { throw std::runtime_error("odd"); }, "odd"},
      {"cancelled: nothing to show", [] { throw Cancelled("not for the user"); }, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureMessage(Thrown(c.raise)), c.message) << c.name;
}

}  // namespace
}  // namespace mefa
