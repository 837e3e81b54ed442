// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing the window shows is cut off at any width it allows: at 980, 1100
// and 1400 points, at the smallest height, while scans run (spinners, large
// sizes counting up) and after they ended, every one-line text of the
// overview and of a category screen (the footer's "N 件スキャン中", the quick
// clean's sizes, the disk figures, the header's size) fits the room its label
// has, every button shows its whole text, and a column of sizes stays where
// it is when a spinner appears beside it. The narrowest window during a scan
// is pictured in build/screenshots/narrow_during_scan.png.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "fixtures/fake_home.h"
#include "fixtures/linux_workstation.h"
#include "ui/components/elided_label.h"
#include "ui/components/eliding_check_box.h"
#include "ui/main_window.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_view.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using Status = CategoryState::Status;
using fixtures::waitFor;

// Every visible one-line text under `root` whose label or button is too
// narrow for it, as "where: text (needs N, has M)".
std::vector<std::string> clipped(QWidget* root) {
    std::vector<std::string> out;
    auto report = [&](QWidget* w, const QString& text, int need, int have) {
        out.push_back(std::string(w->metaObject()->className()) + "#" +
                      w->objectName().toStdString() + ": \"" + text.toStdString() + "\" (needs " +
                      std::to_string(need) + ", has " + std::to_string(have) + ")");
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0) continue;
        // Cut by a parent: beyond a scroll area's edge, where no scroll bar
        // reaches (what is scrolled out of sight vertically is not cut).
        const QRegion seen = w->visibleRegion();
        if (!seen.isEmpty() && seen.boundingRect().width() < w->width() &&
            (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            report(w, QStringLiteral("(cut by its parent)"), w->width(), seen.boundingRect().width());
        // Those shorten their text with an ellipsis by design (names).
        if (qobject_cast<ElidedLabel*>(w) || qobject_cast<ElidingCheckBox*>(w)) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->wordWrap() || l->text().isEmpty() || l->text().contains(QLatin1Char('\n')) ||
                l->textFormat() == Qt::RichText)
                continue;
            const int need = l->fontMetrics().horizontalAdvance(l->text());
            const int have = l->contentsRect().width() - 2 * l->margin() - l->indent();
            if (need > have) report(l, l->text(), need, have);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            if (b->width() < b->sizeHint().width()) report(b, b->text(), b->sizeHint().width(), b->width());
        }
    }
    return out;
}

// Each flavour over its own realistic home: the macOS one (four disk figures)
// and the Linux one (its own tool rows and words).
struct Fit : ::testing::TestWithParam<Flavour> {
    fixtures::ModelFixture fx;
    fixtures::FakeHome fake;
    std::optional<fixtures::Workstation> ws;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        fixtures::FakeHomeOptions options;
        options.maxFileSize = 16 * 1024;
        if (GetParam() == Flavour::macos)
            fake = fixtures::makeFakeHome(fx.dir.path(), options);
        else
            ws = fixtures::makeLinuxWorkstation(fx.dir.path(), {.scale = 0.1});
        // The widest figures the formats give: hundreds of gigabytes while
        // counting, terabytes on the disk card.
        fx.gate->reportProgressOnStart(888'888'888'888);
        // And then "0 bytes" beside hundreds of gigabytes.
        for (int n = 0; n < 400; ++n)
            fx.gate->setResultOfWalk(n, {.bytes = n % 2 ? 987'654'321'098 : 0});
        *fx.disk = DiskInfo{1'994'662'584'320, 412'316'860'416, 498'216'206'336};
        fx.make({}, [&](AppModel::Config& c) {
            c.services = FlavourServices::of(GetParam());
            c.home = ws ? ws->home : fake.home;
            c.categories = ws ? ws->categories() : fake.categories();
            if (ws) {
                c.trashFolders = [trash = ws->bases().trashes] { return trash; };
                c.accessProbePlaces = std::vector<std::string>{};
            }
        });
        window = std::make_unique<MainWindow>(fx.model.get());
        window->resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitFor([&] { return SidebarFooter::scanningCountOf(*fx.model) >= 4; }));
    }
    void TearDown() override { window.reset(); }

    // The window `width` wide at its smallest height, the sidebar at
    // `sidebar` (by the splitter, as a user drags it).
    void layOut(int width, int sidebar = MainWindow::kSidebarIdeal) {
        window->resize(width, MainWindow::kMinimumHeight);
        auto* split = window->findChild<QSplitter*>(QStringLiteral("splitView"));
        split->setSizes({sidebar, width - sidebar});
        // A change of size travels up the layouts one turn of the event loop
        // at a time; let it arrive.
        for (int i = 0; i < 30; ++i) QApplication::processEvents();
        ASSERT_EQ(window->width(), width);
    }
    // Where each quick-clean size ends, by category.
    std::map<std::string, int> quickSizeEdges() {
        std::map<std::string, int> out;
        for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("quickRow"))) {
            auto* check = row->findChild<QAbstractButton*>(QStringLiteral("quickCheck"));
            auto* size = row->findChild<QLabel*>(QStringLiteral("quickSize"));
            if (!check || !size) continue;
            // From the card's right edge: the column within its card.
            auto* card = window->findChild<QWidget*>(QStringLiteral("quickCleanCard"));
            out[check->property("categoryId").toByteArray().toStdString()] =
                card->mapTo(window.get(), QPoint(card->width(), 0)).x() -
                size->mapTo(window.get(), QPoint(size->width(), 0)).x();
        }
        return out;
    }
};

const int kWidths[] = {980, 1100, 1400};

TEST_P(Fit, TheOverviewKeepsEveryTextWholeAndItsSizeColumnInPlace) {
    std::map<int, std::map<std::string, int>> during;
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        layOut(width);
        EXPECT_TRUE(window->sidebar()->footer()->scanningLabel()->isVisible());
        for (const std::string& c : clipped(window.get())) ADD_FAILURE() << "during scans: " << c;
        during[width] = quickSizeEdges();
        for (int sidebar : {MainWindow::kSidebarMinimum, MainWindow::kSidebarMaximum}) {
            layOut(width, sidebar);
            for (const std::string& c : clipped(window.get()))
                ADD_FAILURE() << "during scans, sidebar " << sidebar << ": " << c;
        }
        layOut(width);
        if (width == kWidths[0] && GetParam() == Flavour::macos) {
            ASSERT_TRUE(window->grab().save(fixtures::shotPath("narrow_during_scan.png")));
        }
    }
    fx.gate->openAll();
    ASSERT_TRUE(waitFor([&] { return !fx.model->hasRunningTasks(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return window->sidebar()->footer()->scanningCount() == 0; }));
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        layOut(width);
        for (const std::string& c : clipped(window.get())) ADD_FAILURE() << "after scans: " << c;
        // "0 bytes" where the spinner turned: the sizes end where they ended.
        const std::map<std::string, int> after = quickSizeEdges();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after, during[width]);
    }
}

TEST_P(Fit, ACategoryScreenKeepsEveryTextWholeAndItsSizeInPlace) {
    std::string id;
    for (const CleanCategory& c : fx.model->categories()) {
        if (c.kind == CategoryKind::folders && fx.model->state(c.id).status == Status::scanning) {
            id = c.id;
            break;
        }
    }
    ASSERT_FALSE(id.empty());
    fx.model->setSelectedID(id);
    ASSERT_TRUE(waitFor([&] { return window->findChild<QLabel*>("categorySize") != nullptr; }));
    auto sizeEdge = [&] {
        auto* size = window->findChild<QLabel*>(QStringLiteral("categorySize"));
        return size->mapTo(window.get(), QPoint(size->width(), 0)).x();
    };
    std::map<int, int> during;
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        layOut(width);
        ASSERT_TRUE(window->findChild<QWidget*>(QStringLiteral("sizeSpinner"))->isVisible());
        for (const std::string& c : clipped(window.get())) ADD_FAILURE() << "during scans: " << c;
        during[width] = sizeEdge();
    }
    fx.gate->openAll();
    ASSERT_TRUE(waitFor([&] { return !fx.model->hasRunningTasks(); }, 60000));
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        layOut(width);
        EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("sizeSpinner"))->isVisible());
        for (const std::string& c : clipped(window.get())) ADD_FAILURE() << "after scans: " << c;
        EXPECT_EQ(sizeEdge(), during[width]);
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, Fit, ::testing::Values(Flavour::macos, Flavour::gnuLinux),
                         [](const auto& info) {
                             return info.param == Flavour::macos ? "macos" : "linux";
                         });

// The same under the Japanese locale, whose byte word and dates are longer.
TEST(FitJapanese, TheSameTextsFitUnderTheJapaneseLocale) {
    const fixtures::ProgramResult r = fixtures::runTestsInChild(
        "Flavours/Fit.*", {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", std::nullopt}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 4 tests"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kelvara
