// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <utility>

#include "catalog/fmt.h"
#include "ui/components/file_icon.h"
#include "ui/components/preloaded_icon.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara {

namespace {

// The few texts of Qt's own that Debian's Japanese catalog lacks: the type
// column of the folder chooser ("Folder"). Asked before that catalog; says
// nothing about every other text.
class MissingQtTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "フォルダ"},  {"File Folder", "フォルダ"},    {"Drive", "ドライブ"},
            {"Alias", "エイリアス"}, {"Shortcut", "ショートカット"}, {"Unknown", "不明"},
        };
        for (const auto& [english, japanese] : texts) {
            if (qstrcmp(source, english) == 0) return QString::fromUtf8(japanese);
        }
        return {};
    }
};

// The style with the standard icons of Qt's own widgets (the message
// boxes' information, warning, error and question marks, the line edit's
// clear button) drawn at start-up: the style would look them up in the icon
// theme, on the disk, each time a confirmation or a notice opens.
class PreloadedIconsStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    void preload() {
        const int box = pixelMetric(PM_MessageBoxIconSize);
        const int small = pixelMetric(PM_SmallIconSize);
        const int scale = PreloadedIcon::screenScale();
        for (const StandardPixmap sp : {SP_MessageBoxInformation, SP_MessageBoxWarning,
                                        SP_MessageBoxCritical, SP_MessageBoxQuestion})
            icons_.insert(sp, PreloadedIcon::of(baseStyle()->standardIcon(sp), {box}, {1, scale}));
        icons_.insert(SP_LineEditClearButton,
                      PreloadedIcon::of(baseStyle()->standardIcon(SP_LineEditClearButton), {small},
                                        {1, scale}));
    }

    QIcon standardIcon(StandardPixmap sp, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override {
        const auto it = icons_.constFind(sp);
        if (it != icons_.constEnd() && !it->isNull()) return *it;
        return QProxyStyle::standardIcon(sp, option, widget);
    }

  private:
    QHash<int, QIcon> icons_;
};

}  // namespace

void setUpApplication(QApplication& app) {
    QApplication::setOrganizationName(QStringLiteral("Kelvara"));
    QApplication::setApplicationName(QStringLiteral("Kelvara"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvara"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvara"));

    // One style everywhere (offscreen tests, a bare X server, a desktop), so
    // that the screenshots show what users see.
    PreloadedIconsStyle* style = nullptr;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        style = new PreloadedIconsStyle(fusion);
        app.setStyle(style);
    }

    // Without a desktop session Qt looks for no icon theme at all (offscreen)
    // or for hicolor (plain X), neither of which has the names we use.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& p :
         {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")}) {
        if (!paths.contains(p)) paths << p;
    }
    QIcon::setThemeSearchPaths(paths);
    // The symbol table names Breeze icons first; a desktop theme that lacks
    // one falls back to Breeze, and Breeze to Adwaita.
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("breeze"));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    } else if (current != QLatin1String("breeze")) {
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    } else {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    }

    // Every text is Japanese: put a Japanese family right behind the default
    // one, so Latin text keeps its font and kana never fall back to boxes.
    QFont font = QApplication::font();
    QStringList families;
    // A proportional Latin face first where the platform named none.
    const QString first = font.family();
    if (QFontDatabase::hasFamily(first) && first != QLatin1String("IPAGothic")) {
        families << first;
    } else if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans"))) {
        families << QStringLiteral("DejaVu Sans");
    }
    for (const QString& jp : {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic"),
                              QStringLiteral("Noto Sans CJK JP")}) {
        if (!families.contains(jp) && QFontDatabase::hasFamily(jp)) families << jp;
    }
    font.setFamilies(families);
    QApplication::setFont(font);

    // Every text of ours is Japanese, so Qt's own dialogs, buttons and context
    // menus speak Japanese too, whatever the locale (dates still follow it).
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    QCoreApplication::installTranslator(new MissingQtTexts(&app));

    // The installed theme's icon where there is one, else the copy built in.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kelvara"),
                                                 QIcon(QStringLiteral(":/kelvara/kelvara.svg"))));

    // Every icon the window can show is read from the theme now, before the
    // window opens: afterwards the GUI thread never reads the disk for one.
    if (style) style->preload();
    Symbols::preload();
    FileIcon::preload();
    // The same for the font the category screen draws its patterns in
    // (opened when first used; kept open while a font of it lives) and the
    // time zone and date formats (read when a date is first formatted).
    static const QFont patterns = [] {
        QFont f = Style::patternFont();
        QFontMetrics(f).horizontalAdvance(QStringLiteral("~/.cache/* 0123456789"));
        return f;
    }();
    (void)Fmt::date(kelvara::now());
}

}  // namespace kelvara
