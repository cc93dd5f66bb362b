/*
 * Asks the user for one existing file with Qt's dialog and returns its path in the file system's
 * encoding. QtNameFilters translates the command's filter text for the dialog, and PathText
 * converts the chosen name.
 */
#include "window/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include "convert/convert_picture.h"

namespace mefa::window {

// For example, "Pictures|*.bmp;*.png" becomes "Pictures (*.bmp *.png)".
QString QtNameFilters(std::string_view pairs) {
  const QStringList parts = QString::fromUtf8(pairs.data(), static_cast<qsizetype>(pairs.size())).split(u'|');
  QStringList filters;
  // Parts are taken two at a time; a last description without patterns is dropped, and an empty
  // text gives no filter.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> ExecuteOpenDialog(QWidget& owner) { return ExecuteOpenDialogFor(owner, kDialogFilter); }

std::optional<std::string> ExecuteOpenDialogFor(QWidget& owner, std::string_view filter) {
  // No title, default suffix or preset name; one existing file. The
  // command's filter position has no counterpart with a single pair.
  QFileDialog dialog(&owner, QString(), QDir::currentPath(), QtNameFilters(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return PathText(chosen.front());
}

// Bytes rather than a QString, since file names are handed on as std::string.
std::string PathText(const QString& file_name) { return QFile::encodeName(file_name).toStdString(); }

}  // namespace mefa::window
