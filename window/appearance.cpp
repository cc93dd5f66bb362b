#include "window/appearance.h"

#include <QFontDatabase>

namespace mefa::window {

QFont FontFromFamilies(const QStringList& families, bool bold) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamily(QStringLiteral("Sans Serif"));
  for (const QString& family : families) {
    if (QFontDatabase::hasFamily(family)) {
      font.setFamily(family);
      break;
    }
  }
  font.setPixelSize(kFontPixelSize);
  font.setBold(bold);
  return font;
}

QFont WindowFont() {
  // Tahoma is narrow; the condensed DejaVu cut keeps the box's lines close
  // to the intended length where Tahoma is missing.
  return FontFromFamilies({QString::fromUtf8(kWindowFontFace), QStringLiteral("DejaVu Sans Condensed"),
                           QStringLiteral("Liberation Sans")},
                          false);
}

QFont CreditFont() {
  return FontFromFamilies({QString::fromUtf8(kCreditFontFace), QStringLiteral("Carlito")}, true);
}

}  // namespace mefa::window
