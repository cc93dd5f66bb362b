#include "convert/set_squares.h"

#include <algorithm>

#include "core/paths.h"

namespace mefa {

Picture Make(Master& master, const Output& output) {
  Picture square = Framed(master.Square(output.inner), output.side);
  if (output.background) PutOnBackground(square, *output.background);
  return square;
}

Output FramedOutput(int side, const Framing& framing) {
  return {side, std::max(1, side - 2 * PadPixels(side, framing.pad_percent)), framing.background};
}

Colour Opaque(std::optional<Colour> colour) {
  Colour opaque = colour.value_or(kWhite);
  opaque.alpha = 255;
  return opaque;
}

std::string SizeList(const std::vector<int>& sizes) {
  std::string text;
  for (const int size : sizes) text += (text.empty() ? "" : ", ") + std::to_string(size);
  return text;
}

std::vector<std::uint8_t> TextFileBytes(const std::string& text) { return {text.begin(), text.end()}; }

void SayEnlarged(const Master& master, const std::vector<int>& sides, const StatusSink& append_status) {
  std::vector<int> enlarged;
  for (const int side : sides) {
    if (side > master.Longer()) enlarged.push_back(side);
  }
  std::sort(enlarged.begin(), enlarged.end());
  enlarged.erase(std::unique(enlarged.begin(), enlarged.end()), enlarged.end());
  if (enlarged.empty()) return;
  append_status("Enlarged, as larger than the picture (" + std::to_string(master.Width()) + " x " +
                std::to_string(master.Height()) + "): " + SizeList(enlarged) + ".");
}

std::string NameLessExtension(const std::string& source_path) {
  const std::string file_name = FileNameOf(source_path);
  const std::string extension = ExtensionOf(source_path);
  return file_name.substr(0, file_name.size() - std::min(extension.size(), file_name.size() - 1));
}

}  // namespace mefa

namespace mefa {

void SquarePlan::Ask(int side, Use use) { asked_.emplace_back(side, std::move(use)); }

std::vector<int> SquarePlan::Sides() const {
  std::vector<int> sides;
  for (const auto& asked : asked_) sides.push_back(asked.first);
  return sides;
}

void SquarePlan::Run(Master& master) {
  std::stable_sort(asked_.begin(), asked_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [side, use] : asked_) use(master.Square(side));
  asked_.clear();
}

}  // namespace mefa
