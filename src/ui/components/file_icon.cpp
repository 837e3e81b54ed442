#include "ui/components/file_icon.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace kelvara {

namespace {

QFileIconProvider& provider() {
    static QFileIconProvider p;
    return p;
}

QIcon genericFile() {
    QIcon i = provider().icon(QAbstractFileIconProvider::File);
    if (i.isNull()) i = QIcon::fromTheme(QStringLiteral("unknown"));
    return i;
}

}  // namespace

FileIcon::FileIcon(const std::string& path, QWidget* parent) : QLabel(parent) {
    setFixedSize(kSize, kSize);
    setAlignment(Qt::AlignCenter);
    setPath(path);
}

void FileIcon::setPath(const std::string& path) {
    path_ = path;
    setPixmap(icon(path)
                  .pixmap(QSize(kSize, kSize) * devicePixelRatioF())
                  .scaled(QSize(kSize, kSize) * devicePixelRatioF(), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation));
}

QIcon FileIcon::icon(const std::string& path) {
    // The decoded name serves the icon lookup only; it is never used to
    // reach the file again.
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!info.exists()) return genericFile();
    QIcon i = provider().icon(info);
    return i.isNull() ? genericFile() : i;
}

QIcon FileIcon::iconFor(const std::string& path, bool isDir) {
    if (isDir) {
        QIcon i = provider().icon(QAbstractFileIconProvider::Folder);
        return i.isNull() ? genericFile() : i;
    }
    static QMimeDatabase db;
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    const QMimeType mime = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon i = QIcon::fromTheme(mime.iconName());
    if (i.isNull()) i = QIcon::fromTheme(mime.genericIconName());
    return i.isNull() ? genericFile() : i;
}

}  // namespace kelvara
