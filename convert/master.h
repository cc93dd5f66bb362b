// One source picture that several outputs are made from: a picture fitted
// at any side (reduced while decoded when large), or an SVG drawn directly
// at each side asked for up front.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/convert_picture.h"
#include "core/file_id.h"
#include "core/picture.h"
#include "formats/svg_renderer.h"
#include "scale/fit_square.h"

namespace mefa {

class Master {
 public:
  // Reads the source at `path`. `sides` are every side Square will be asked
  // for (an SVG is drawn at them, largest first); with `trim` the fully
  // transparent border is cut away (an SVG is then drawn once at 1024 and
  // reduced). Fails as the set commands do, and with kNothingToTrimText
  // for a fully transparent picture; a file of no format we read, or one
  // over the set limits, leaves `refusal` set (its status line said). With
  // `check_scripting`, an SVG is also looked at for scripting (Scripting).
  static std::unique_ptr<Master> Read(const std::string& path, std::span<const int> sides, bool trim,
                                      const StatusSink& append_status, std::optional<ConversionResult>& refusal,
                                      bool check_scripting = false);

  bool IsSvg() const { return !document_.empty(); }
  // The SVG file's bytes, as read.
  const std::vector<std::uint8_t>& Document() const { return document_; }
  // What the SVG holds that a browser would run; kCannotBeChecked when it
  // was not looked at.
  SvgScripting Scripting() const { return scripting_; }
  // The file it was read from: no output may replace it.
  const FileId& Id() const { return id_; }
  // The picture's longer side; an SVG's is any.
  int Longer() const;
  int Width() const;
  int Height() const;
  // A kBgra32 square of that side, the picture fitted into it.
  Picture Square(int side);

 private:
  Master() = default;
  std::vector<std::uint8_t> document_;
  SvgScripting scripting_ = SvgScripting::kCannotBeChecked;
  FileId id_;
  std::map<int, Picture> drawn_;
  Picture picture_;
  std::unique_ptr<SquareFitter> fitter_;
};

}  // namespace mefa
