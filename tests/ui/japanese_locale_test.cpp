// SPDX-License-Identifier: GPL-3.0-or-later
// Under a Japanese locale (LANG and LC_ALL ja_JP.UTF-8, set for a child run
// of this program) the whole window speaks Japanese: every text, action and
// tooltip of the overview, a category screen, the snapshot and runtime
// screens, the menus, the folder chooser and the standard context menu of
// its text field, with no English word left beyond file names, numbers,
// units, keys and product names; and the dates shown (ours and Qt's own)
// take the Japanese form. Pictures go to build/screenshots/ja_locale*.png.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "catalog/fmt.h"
#include "fixtures/fake_home.h"
#include "fixtures/linux_stand_ins.h"
#include "fixtures/linux_workstation.h"
#include "fixtures/stand_ins.h"
#include "fixtures/temp_dir.h"
#include "model/app_model.h"
#include "ui/main_window.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_view.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::waitFor;

// Words in Latin letters a Japanese window still shows: product and tool
// names, units, key names.
const QSet<QString>& allowedWords() {
    static const QSet<QString> words = {
        // The program and the things it names.
        "Kelvara",
        "macOS",
        "Finder",
        "Time",
        "Machine",
        "Xcode",
        "iOS",
        "iPadOS",
        "watchOS",
        "tvOS",
        "visionOS",
        "iCloud",
        "Safari",
        "Mail",
        "Homebrew",
        "npm",
        "pnpm",
        "Yarn",
        "pip",
        "CocoaPods",
        "Carthage",
        "Gradle",
        "Maven",
        "Docker",
        "Android",
        "SDK",
        "AVD",
        "Swift",
        "Package",
        "Manager",
        "DerivedData",
        "Archives",
        "DeviceSupport",
        "CoreSimulator",
        "Simulator",
        "Slack",
        "Discord",
        "Spotify",
        "Chrome",
        "Google",
        "Firefox",
        "Edge",
        "Microsoft",
        "Teams",
        "Zoom",
        "JetBrains",
        "VS",
        "Code",
        "Cursor",
        "Go",
        "Rust",
        "Cargo",
        "Bun",
        "Deno",
        "Node",
        "Python",
        "Ruby",
        "Gem",
        "Conda",
        "Hugging",
        "Face",
        "Ollama",
        "Flutter",
        "Dart",
        "Unity",
        "Steam",
        "Adobe",
        "Trash",
        "Caches",
        "Logs",
        "Library",
        "Application",
        "Support",
        "Containers",
        "Node",
        "js",
        "SwiftUI",
        "SwiftPM",
        "Mac",
        "OS",
        "Flatpak",
        "Snap",
        "Electron",
        "AI",
        "Snapper",
        "Timeshift",
        "rsync",
        // Xcode's own menu ("Xcode > Settings > Components").
        "Settings",
        "Components",
        // Units and keys.
        "KB",
        "MB",
        "GB",
        "TB",
        "PB",
        "Ctrl",
        "Alt",
        "Shift",
        "Del",
        "Backspace",
        "Enter",
        "Esc",
        "Tab",
        "Home",
        "End",
        "Ins",
        "PgUp",
        "PgDown",
    };
    return words;
}

struct Finding {
    QString where;
    QString text;
};

// Collects every English word shown by the widgets and actions it is given.
class WordCheck {
  public:
    void text(const QString& where, QString text) {
        if (text.isEmpty()) return;
        // Access keys ("ファイル(&F)") and shortcut columns ("…\tCtrl+Z") are
        // not words.
        text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        text = text.section(QLatin1Char('\t'), 0, 0);
        text.remove(QLatin1Char('&'));
        // Paths ("~/Library/Caches") are file names; command lines are code.
        static const QRegularExpression path(QStringLiteral("[~/][^\\s、。」）)]*"));
        static const QRegularExpression command(
            QStringLiteral("\\b(simctl|tmutil|xcrun|brew|docker|npm|flatpak|snap|journalctl)"
                           "( [a-z-]+)*"));
        text.remove(path);
        text.remove(command);
        for (const QString& d : data_) text.remove(d);
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured();
            if (allowedWords().contains(w)) continue;
            // F1 to F12 and the like.
            found_.push_back({where, w + ": " + text});
            break;
        }
        ++texts_;
    }

    void action(const QString& where, QAction* a) {
        if (!a || a->isSeparator() || !a->isVisible()) return;
        text(where + " action", a->text());
        if (a->toolTip() != QString(a->text()).remove(QLatin1Char('&')))
            text(where + " action tooltip", a->toolTip());
        if (QMenu* m = a->menu()) menu(where + " > " + a->text(), m);
    }

    void menu(const QString& where, QMenu* m) {
        text(where + " title", m->title());
        for (QAction* a : m->actions()) action(where, a);
    }

    // The visible widgets of a window or dialog, with what they show.
    void widgets(const QString& where, QWidget* root, const QSet<QWidget*>& dataWidgets = {}) {
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            if (!w->isVisibleTo(root) && w != root) continue;
            if (dataWidgets.contains(w)) continue;
            const QString name = where + " " + w->metaObject()->className() + "#" + w->objectName();
            text(name + " tooltip", w->toolTip());
            if (w->isWindow()) text(name + " title", w->windowTitle());
            if (auto* l = qobject_cast<QLabel*>(w)) text(name, l->text());
            if (auto* b = qobject_cast<QAbstractButton*>(w)) text(name, b->text());
            if (auto* e = qobject_cast<QLineEdit*>(w))
                text(name + " placeholder", e->placeholderText());
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                for (int i = 0; i < c->count(); ++i) text(name + " item", c->itemText(i));
            }
            if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model()) {
                for (int i = 0; i < h->count(); ++i) {
                    if (h->isSectionHidden(i)) continue;
                    text(name + " header", h->model()->headerData(i, h->orientation()).toString());
                }
            }
            for (QAction* a : w->actions()) action(name, a);
        }
    }

    void expectNone() const {
        EXPECT_GT(texts_, 20) << "too few texts were looked at";
        for (const Finding& f : found_)
            ADD_FAILURE() << "English in " << f.where.toStdString() << ": \""
                          << f.text.toStdString() << "\"";
    }

    // Values shown as the tools gave them (a snapshot's name, a runtime's
    // state and build).
    void addData(const QString& d) {
        if (!d.isEmpty()) data_ << d;
    }

  private:
    QStringList data_;
    std::vector<Finding> found_;
    int texts_ = 0;
};

// The Japanese medium date and short time: 2026/12/18 14:30.
bool japaneseDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$"));
    return form.match(text).hasMatch();
}

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window of `flavour` over a realistic home of it, under the Japanese
// locale: every screen's texts, its dates, the folder chooser.
void expectJapaneseWindow(Flavour flavour) {
    // The locale took: scripts/setup.sh generates it.
    ASSERT_EQ(QLocale().name(), QStringLiteral("ja_JP")) << "is the ja_JP.UTF-8 locale installed?";
    EXPECT_TRUE(japaneseDate(QString::fromStdString(Fmt::date(now())))) << Fmt::date(now());

    fixtures::TempDir dir("kelvara-ja");
    fixtures::FakeHomeOptions options;
    options.maxFileSize = 64 * 1024;
    fixtures::StandIns standIns;
    fixtures::LinuxStandIns linuxStandIns{standIns};
    AppModel::Config config;
    config.services = FlavourServices::of(flavour);
    std::string home;
    if (flavour == Flavour::macos) {
        const fixtures::FakeHome fake = fixtures::makeFakeHome(dir.path(), options);
        home = fake.home;
        config.categories = fake.categories();
        config.tools = standIns.toolConfig();
    } else {
        const fixtures::Workstation ws = fixtures::makeLinuxWorkstation(dir.path(), {.scale = 0.2});
        home = ws.home;
        config.categories = ws.categories();
        config.trashFolders = [trash = ws.bases().trashes] { return trash; };
        config.accessProbePlaces = std::vector<std::string>{};
        config.tools = linuxStandIns.toolConfigWithout({});
    }
    config.home = home;
    config.diskProbe = [] {
        return std::optional<DiskInfo>(DiskInfo{994'662'584'320, 412'316'860'416, 498'216'206'336});
    };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    auto model = std::make_unique<AppModel>(std::move(config));
    model->addLog("ゴミ箱を空にしました (1.2 GB)", false);
    model->addLog("3 項目を削除できませんでした (アクセス権)", true);
    {
        MainWindow window(model.get());
        window.resize(1180, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        ASSERT_TRUE(waitFor([&] { return window.sidebar()->footer()->scanningCount() == 0; }));
        settle();

        WordCheck check;
        // The sidebar's rows and the log's messages are names and records,
        // not texts of the window.
        check.widgets("overview", &window);
        for (QAction* a : window.menuBar()->actions()) check.action("menu bar", a);
        // The history's dates.
        const QList<QLabel*> dates = window.findChildren<QLabel*>(QStringLiteral("logDate"));
        ASSERT_EQ(dates.size(), 2);
        for (QLabel* d : dates) EXPECT_TRUE(japaneseDate(d->text())) << d->text().toStdString();
        const std::string shot = flavour == Flavour::macos ? "ja_locale" : "ja_locale_linux";
        ASSERT_TRUE(window.grab().save(fixtures::shotPath(shot + ".png")));

        // A category of folders, with its rows' dates.
        std::string folders;
        for (const CleanCategory& c : model->categories()) {
            if (c.kind == CategoryKind::folders && model->state(c.id).bytes > 0 &&
                c.risk != Risk::danger) {
                folders = c.id;
                break;
            }
        }
        ASSERT_FALSE(folders.empty());
        model->setSelectedID(folders);
        ASSERT_TRUE(waitFor([&] { return !model->entriesLoading() && !model->entries().empty(); }));
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        settle();
        check.widgets("category", &window);
        int dated = 0;
        for (const Entry& e : model->entries()) {
            if (!e.modified) continue;
            EXPECT_TRUE(japaneseDate(QString::fromStdString(Fmt::date(e.modified))));
            ++dated;
        }
        EXPECT_GT(dated, 0);
        ASSERT_TRUE(window.grab().save(fixtures::shotPath(shot + "_category.png")));

        // The snapshot and runtime screens.
        for (CategoryKind kind : {CategoryKind::snapshots, CategoryKind::runtimes}) {
            for (const CleanCategory& c : model->categories()) {
                if (c.kind != kind) continue;
                model->setSelectedID(c.id);
                model->didChangeSelection();
                ASSERT_TRUE(waitFor([&] {
                    return !model->snapshotsLoading() && !model->runtimesLoading() &&
                           !model->hasRunningTasks();
                }));
                settle();
                // Snapshots are named as their tool names them.
                for (const std::string& name : model->snapshots())
                    check.addData(QString::fromStdString(name));
                for (const FsSnapshot& d : model->snapshotDetails()) {
                    check.addData(QString::fromStdString(d.key()));
                    check.addData(QString::fromStdString(d.description));
                }
                for (const SimRuntime& r : model->runtimes()) {
                    check.addData(QString::fromStdString(r.state));
                    check.addData(QString::fromStdString(r.build));
                }
                check.widgets(QString::fromStdString(c.id), &window);
            }
        }

        // The folder chooser, its buttons, headers and the text field's menu;
        // the dates of its detail view are Qt's own, in the same form.
        QString start;
        QStringList chooserDates;
        window.setFolderChooser({});
        QTimer::singleShot(0, [&] {
            auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("folderChooser"));
            if (!dialog) return;
            start = dialog->directory().absolutePath();
            dialog->setViewMode(QFileDialog::Detail);
            waitFor([&] {
                auto* fsModel = dialog->findChild<QFileSystemModel*>();
                return fsModel && fsModel->rowCount(fsModel->index(start)) > 0;
            });
            settle();
            // The list of folders and the path field hold file names.
            QSet<QWidget*> data;
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (w->objectName() == QLatin1String("lookInCombo") ||
                    w->objectName() == QLatin1String("fileNameEdit"))
                    data.insert(w);
            }
            check.widgets("folder chooser", dialog, data);
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
                check.menu("folder chooser text field menu", menu.get());
            } else {
                ADD_FAILURE() << "the chooser has no text field";
            }
            if (auto* fsModel = dialog->findChild<QFileSystemModel*>()) {
                const QModelIndex parent = fsModel->index(start);
                for (int i = 0; i < fsModel->rowCount(parent); ++i) {
                    chooserDates << fsModel->index(i, 3, parent).data().toString();
                    // The type column names kinds, not files.
                    check.text("folder chooser type column",
                               fsModel->index(i, 2, parent).data().toString());
                }
            }
            dialog->grab().save(fixtures::shotPath(shot + "_chooser.png"));
            dialog->reject();
        });
        window.addFolderAction()->trigger();
        EXPECT_EQ(start, QString::fromStdString(home));
        ASSERT_FALSE(chooserDates.isEmpty());
        for (const QString& d : chooserDates) {
            static const QRegularExpression form(
                QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}"));
            EXPECT_TRUE(form.match(d).hasMatch()) << d.toStdString();
        }
        check.expectNone();
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

// Both flavours, each in a child that runs under the Japanese locale.
TEST(JapaneseLocale, TheWholeWindowIsJapaneseDatesIncluded) {
    if (!fixtures::inTestChild()) {
        const fixtures::ProgramResult r = fixtures::runTestInChild(
            {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", std::nullopt}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    for (Flavour flavour : {Flavour::macos, Flavour::gnuLinux}) {
        SCOPED_TRACE(flavour == Flavour::macos ? "macos" : "linux");
        expectJapaneseWindow(flavour);
    }
}

}  // namespace
}  // namespace kelvara
