// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/browser_look.h"

#include <QHash>

#include "ui/components/file_icon.h"
#include "ui/components/symbols.h"

namespace kelvara::BrowserLook {

QIcon rowIcon(const std::string& path, const std::string& name, bool isDir) {
    static QHash<QByteArray, QIcon> cache;
    QByteArray key;
    if (isDir) {
        key = QByteArrayLiteral("/");
    } else {
        // The icon depends on the name's extension (or on the whole name when
        // it has none, as for "Makefile").
        const auto dot = name.rfind('.');
        const std::string tail = dot == std::string::npos || dot == 0 ? name : name.substr(dot);
        key = QByteArray(tail.data(), static_cast<qsizetype>(tail.size())).toLower();
    }
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    return *cache.insert(key, FileIcon::iconFor(path, isDir));
}

}  // namespace kelvara::BrowserLook
