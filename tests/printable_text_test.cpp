// How names and messages are printed, the same for the companion and the
// windows: every name keeps to its line and reads back unambiguously.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/printable_text.h"

namespace mefa {
namespace {

TEST(PrintableText, EscapedPathKeepsEveryNameOnOneLine) {
  struct Case {
    std::string path;
    std::string printed;
  };
  const Case cases[] = {
      {"plain/name.png", "plain/name.png"},
      {"new\nline.png", "new\\nline.png"},
      {"cr\rtab\t.png", "cr\\rtab\\t.png"},
      {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
      {"del\x7f.png", "del\\x7f.png"},
      {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},             // UTF-8 stays
      {"latin1 caf\xe9.png", "latin1 caf\\xe9.png"},       // not UTF-8
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"c1 \xc2\x85", "c1 \\xc2\\x85"},                  // NEL is a line break to some
      // Bidirectional and invisible characters and the line and paragraph
      // separators, each as its UTF-8 bytes, at both ends of every range;
      // their neighbours stay.
      {"gpj.\xe2\x80\xae" "exe.png", "gpj.\\xe2\\x80\\xaeexe.png"},  // U+202E shows "png.exe"
      {"a\xe2\x80\x8b" "b\xe2\x80\x8f" "c", "a\\xe2\\x80\\x8bb\\xe2\\x80\\x8fc"},  // U+200B, U+200F
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\xe2\\x80\\xa8\\xe2\\x80\\xa9"},  // U+2028, U+2029
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},  // U+202A, U+2066, U+2069
      {"\xef\xbb\xbf" "bom.png", "\\xef\\xbb\\xbf" "bom.png"},  // U+FEFF
      {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe",
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe"},  // U+200A, U+2010, U+2027, U+202F, U+2065, U+206A, U+FEFE
#ifndef _WIN32
      {"back\\slash", "back\\\\slash"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(EscapedPath(c.path), c.printed) << c.printed;
}

TEST(PrintableText, MessagesEscapeTheirPathsAndKeepTheirOwnLineBreaks) {
  const std::string picture = "/pics/a\r\nb.png";
  const std::string icon = "/pics/a\r\nb.ico";
  struct Case {
    const char* name;
    std::string text;
    std::string line_break;
    std::string printed;
  };
  const Case cases[] = {
      {"the message's CR LF as the line break asked for", "one\r\ntwo: " + icon, "\n",
       "one\ntwo: /pics/a\\r\\nb.ico"},
      {"the same for a window's box", "one\r\ntwo: " + icon, "\r\n", "one\r\ntwo: /pics/a\\r\\nb.ico"},
      {"both paths, wherever they stand", "\"" + picture + "\" to " + icon, "\n",
       "\"/pics/a\\r\\nb.png\" to /pics/a\\r\\nb.ico"},
      {"other control characters of the message escaped", "tab\there\nlone\rbreaks", "\n",
       "tab\\x09here\\x0alone\\x0dbreaks"},
      {"non-ASCII message text stays", "Fichier trouv\xc3\xa9", "\n", "Fichier trouv\xc3\xa9"},
      {"nothing added at the end", "", "\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableMessage(c.text, PathsInMessagesAbout(picture), c.line_break), c.printed) << c.name;
  }
}

}  // namespace
}  // namespace mefa
