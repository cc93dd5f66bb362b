// The two sets of loose files: the web's favicon set and the Linux
// desktop's icon theme folders.
#pragma once

#include <string>
#include <vector>

#include "convert/convert_picture.h"
#include "convert/icon_request.h"

namespace mefa {

// The favicon set's files, in the order written.
inline constexpr const char* kFaviconFiles[] = {"favicon.ico", "icon.svg", "apple-touch-icon.png", "icon-192.png",
                                                "icon-512.png", "icon-maskable-512.png", "site.webmanifest"};

// What goes into a page's head for the set; icon.svg's line only when
// there is one.
std::vector<std::string> FaviconLinkLines(bool with_svg);

// The maskable icon's picture: the largest square inside the central
// circle of 80 % of the side.
int MaskableInnerSide(int side);

// Writes the favicon set into `folder` (made when missing) from one source:
// favicon.ico (16, 32, 48), icon.svg (the SVG's bytes, only for an SVG
// source), apple-touch-icon.png (180, opaque: on the background, white
// unless given, with the margin asked for or 10 %), icon-192.png and
// icon-512.png (framed as asked), icon-maskable-512.png (inside the safe
// zone on the opaque background), site.webmanifest (JSON naming the PNGs
// and the SVG with sizes, types and purpose). Every file through the safe
// save, the set whole or not at all: none is put in place before every one
// is checked and written. Sizes larger than a picture are enlarged from it,
// and a status line says which. Status lines: what was saved, then the
// <link> lines.
ConversionResult WriteFaviconSet(const std::string& folder, const std::string& source_path,
                                 const IconSetRequest& request, const StatusSink& append_status);

// What the status lines of WriteHicolorFolders can name, so that each is
// printed escaped: the source, the folder and the files' names.
std::vector<std::string> NamesInHicolorLines(const std::string& folder, const std::string& source_path);

// The desktop's sizes: 16, 22, 24, 32, 48, 64, 128, 256, and 512 from an
// SVG.
std::vector<int> HicolorSizes(bool svg);

// Writes folder/hicolor/SIZExSIZE/apps/NAME.png for each of HicolorSizes
// (NAME the source's name less its extension), and for an SVG
// folder/hicolor/scalable/apps/NAME.svg, its bytes. Sizes larger than a
// picture are left out, as for sets, unless upscaling. Framed as asked.
// The folders below `folder` are made and walked one at a time, a link on
// the way followed only under the save's rule (MakeFoldersBelow); the set
// is written whole or not at all, as the favicon set is.
ConversionResult WriteHicolorFolders(const std::string& folder, const std::string& source_path,
                                     const IconSetRequest& request, const StatusSink& append_status);

}  // namespace mefa
