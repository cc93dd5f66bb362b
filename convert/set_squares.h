// What the folder forms make their files of: squares of a master at a
// side, framed, on a background or not, and the status lines they share.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/convert_picture.h"
#include "convert/master.h"
#include "core/picture.h"
#include "scale/framing.h"

namespace mefa {

inline constexpr Colour kWhite{255, 255, 255, 255};

// One square of a set: its side, the side its picture takes, and what
// lies behind it.
struct Output {
  int side;
  int inner;
  std::optional<Colour> background;
};

// The square the output asks for, from the master.
Picture Make(Master& master, const Output& output);

// A square of that side with the framing's margin and background.
Output FramedOutput(int side, const Framing& framing);

// The colour made opaque, white when none is given.
Colour Opaque(std::optional<Colour> colour);

// "16, 32, 48".
std::string SizeList(const std::vector<int>& sizes);

// Text as the bytes of a file.
std::vector<std::uint8_t> TextFileBytes(const std::string& text);

// The status line naming the sides larger than the master, which are
// enlarged from it; none when there are none.
void SayEnlarged(const Master& master, const std::vector<int>& sides, const StatusSink& append_status);

// The source's file name less its extension (a name that is all extension
// keeps it): what the theme and iconset files are named after.
std::string NameLessExtension(const std::string& source_path);

}  // namespace mefa

namespace mefa {

// The squares a form asks of one master, in any order, made largest first
// (a fitter over a reduced picture can give no size larger than one it
// gave) and each handed to the one who asked for it.
class SquarePlan {
 public:
  using Use = std::function<void(Picture square)>;
  void Ask(int side, Use use);
  // Every side asked, for Master::Read.
  std::vector<int> Sides() const;
  void Run(Master& master);

 private:
  std::vector<std::pair<int, Use>> asked_;
};

}  // namespace mefa
