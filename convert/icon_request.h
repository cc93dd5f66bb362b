// What the companion asks of an icon, whatever its form: the sizes, the
// form, the cursor's hotspot, and the margin, trim and background.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/picture.h"
#include "icon/icon_set_writer.h"
#include "scale/fit_square.h"
#include "scale/framing.h"

namespace mefa {

enum class IconForm { kIco, kCur, kIcns };

struct IconSetRequest {
  IconSetRequest() = default;
  // What is not given keeps its default: an .ico, no hotspot, no framing.
  IconSetRequest(std::vector<int> size_list, bool enlarge = false, IconForm form_asked = IconForm::kIco,
                 std::optional<Hotspot> hot = {}, Framing frame = {})
      : sizes(std::move(size_list)), upscale(enlarge), form(form_asked), hotspot(hot), framing(frame) {}

  std::vector<int> sizes;  // ascending, each once, 16 to 1024
  bool upscale = false;    // also sizes larger than the picture
  IconForm form = IconForm::kIco;
  // Cursors: --hotspot, in the first source's own pixels; without it,
  // each source's name may carry one (convert/cursor_hotspot.h).
  std::optional<Hotspot> hotspot;
  Framing framing;
};

// By the extension, in any case: .ico, .cur, .icns; nothing for another.
std::optional<IconForm> FormOfName(const std::string& path);
// ".ico", ".cur" or ".icns".
std::string_view FormExtension(IconForm form);
// "ico", "cur", "icns".
std::optional<IconForm> ParseForm(std::string_view text);

// Why these sizes cannot go into the form, or nothing when they can: an
// .ico or .cur holds at most 256, an .icns only the sizes its types hold.
std::optional<std::string> SizesProblem(IconForm form, std::span<const int> sizes);

// "#rrggbb", "#rrggbbaa" (hex digits in any case) or a CSS colour name
// (any case; "transparent" too).
std::optional<Colour> ParseColour(std::string_view text);

// The entries, each square, in the request's form. Cursors get each
// entry's hotspot from hotspots[i].
std::vector<std::uint8_t> WriteForm(IconForm form, std::span<const Picture> entries, std::span<const Hotspot> hotspots);

}  // namespace mefa
