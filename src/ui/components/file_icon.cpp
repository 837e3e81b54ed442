// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/file_icon.h"

#include <QFile>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace kelvara::FileIcon {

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

QIcon iconFor(const std::string& path, bool isDir) {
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

}  // namespace kelvara::FileIcon
