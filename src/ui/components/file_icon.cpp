// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/file_icon.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>

#include <future>
#include <optional>

#include "ui/components/preloaded_icon.h"

namespace kelvara::FileIcon {

namespace {

// The generic icons of the freedesktop icon naming specification, which
// every theme draws: a file's type picks one of them.
constexpr const char* kGenericNames[] = {
    "application-x-executable", "audio-x-generic",         "font-x-generic",
    "image-x-generic",          "package-x-generic",       "text-html",
    "text-x-generic",           "text-x-generic-template", "text-x-script",
    "video-x-generic",          "x-office-address-book",   "x-office-calendar",
    "x-office-document",        "x-office-presentation",   "x-office-spreadsheet",
};

// Extensions (lower case, without the dot) and the generic icon of their
// type, read from the mime database on a thread of their own at start-up.
using ExtensionTable = QHash<QByteArray, QByteArray>;

ExtensionTable readExtensions() {
    ExtensionTable table;
    const QMimeDatabase db;
    for (const QMimeType& type : db.allMimeTypes()) {
        const QByteArray generic = type.genericIconName().toLatin1();
        for (const QString& suffix : type.suffixes()) {
            const QByteArray key = suffix.toUtf8().toLower();
            if (!table.contains(key)) table.insert(key, generic);
        }
    }
    return table;
}

// Every icon a row can show, drawn at start-up; the icon theme is read
// then and never while rows paint.
struct Icons {
    bool loaded = false;
    QIcon folder, file;
    QHash<QByteArray, QIcon> byGenericName;
    std::future<ExtensionTable> reading;
    std::optional<ExtensionTable> extensions;
    const ExtensionTable& byExtension() {
        if (!extensions) extensions = reading.get();  // ready long before the first listing
        return *extensions;
    }
};

Icons& icons() {
    // Never destroyed: rows may paint until the very end.
    static Icons* i = new Icons;
    return *i;
}

// The reading ends before the application does (Qt's mime database goes
// with it).
void finishReading() {
    Icons& i = icons();
    if (i.reading.valid()) i.reading.wait();
}

QIcon drawn(const QIcon& themed) {
    return PreloadedIcon::of(themed, {16, 22}, {1, PreloadedIcon::screenScale()});
}

}  // namespace

void preload() {
    Icons& i = icons();
    if (i.loaded) return;
    i.loaded = true;
    i.reading = std::async(std::launch::async, readExtensions);
    qAddPostRoutine(finishReading);
    QFileIconProvider provider;
    QIcon file = provider.icon(QAbstractFileIconProvider::File);
    if (file.isNull()) file = QIcon::fromTheme(QStringLiteral("unknown"));
    i.file = drawn(file);
    const QIcon folder = provider.icon(QAbstractFileIconProvider::Folder);
    i.folder = folder.isNull() ? i.file : drawn(folder);
    for (const char* name : kGenericNames) {
        const QIcon icon = drawn(QIcon::fromTheme(QString::fromLatin1(name)));
        if (!icon.isNull()) i.byGenericName.insert(QByteArray(name), icon);
    }
}

QIcon iconFor(const std::string& path, bool isDir) {
    preload();  // at start-up already; here for programs that never called it
    Icons& i = icons();
    if (isDir) return i.folder;
    // The longest extension the database knows ("tar.gz" before "gz").
    const auto slash = path.rfind('/');
    const QByteArray name =
        QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
    const ExtensionTable& table = i.byExtension();
    for (qsizetype dot = name.indexOf('.', 1); dot >= 0; dot = name.indexOf('.', dot + 1)) {
        const auto it = table.constFind(name.mid(dot + 1).toLower());
        if (it == table.constEnd()) continue;
        const auto icon = i.byGenericName.constFind(*it);
        return icon != i.byGenericName.constEnd() ? *icon : i.file;
    }
    return i.file;
}

}  // namespace kelvara::FileIcon
