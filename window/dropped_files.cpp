#include "window/dropped_files.h"

#include <optional>

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

namespace mefa::window {
namespace {

// The file a local URL names: its path's percent-decoded bytes, neither
// cleaned (".." after a link is not textual) nor passed through a Qt string
// (which would turn bytes that are not UTF-8 into another name). A host
// gives "//host/path", as Qt's own reading does; nothing for a name that
// no file can have.
std::optional<std::string> LocalFileOf(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
  std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  const QString host = url.host(QUrl::FullyEncoded);
  if (!host.isEmpty()) return "//" + host.toStdString() + (path.front() == '/' ? "" : "/") + path;
#ifdef _WIN32
  // "/C:/pics" names C:/pics.
  if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
#endif
  return path;
}

}  // namespace

std::vector<std::string> LocalFilesOf(const QMimeData* dropped) {
  std::vector<std::string> paths;
  if (dropped == nullptr || !dropped->hasUrls()) return paths;
  for (const QUrl& url : dropped->urls()) {
    if (std::optional<std::string> path = LocalFileOf(url)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace mefa::window
