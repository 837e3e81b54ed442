// SPDX-License-Identifier: GPL-3.0-or-later
// The looks the window is checked in: a dark palette with the dark icon
// theme (as on a desktop in dark mode), and where the pictures go.
#pragma once

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QString>

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "fixtures/child_process.h"

namespace kelvara::fixtures {

// For what is settled when a process starts (the locale, Qt's scale factor):
// true in the child that runTestInChild starts.
inline bool inTestChild() {
    return qEnvironmentVariableIsSet("KELVARA_UI_TEST_CHILD");
}

// Runs the tests `filter` names in a child process of this program with
// `env` added; its exit status and output (to report when it failed).
inline ProgramResult runTestsInChild(const std::string& filter,
                                     std::map<std::string, std::optional<std::string>> env) {
    env["KELVARA_UI_TEST_CHILD"] = "1";
    ProgramOptions options;
    options.env = std::move(env);
    options.timeoutSeconds = 300;
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    return runProgram({std::string(self, std::size_t(n)), "--gtest_filter=" + filter}, options);
}

// The current test again, in a child with `env` added.
inline ProgramResult runTestInChild(std::map<std::string, std::optional<std::string>> env) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return runTestsInChild(std::string(info->test_suite_name()) + "." + info->name(),
                           std::move(env));
}

// build/screenshots/<name>, the folder made when missing.
inline QString shotPath(const std::string& name) {
    const QString dir = QStringLiteral(KELVARA_SOURCE_DIR "/build/screenshots");
    QDir().mkpath(dir);
    return dir + "/" + QString::fromStdString(name);
}

// The usual dark palette of the Fusion style.
inline QPalette darkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
    const QColor disabled(0x80, 0x80, 0x80), highlight(0x2a, 0x82, 0xda);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, highlight);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x2f, 0x2f, 0x2f));
    p.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    p.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    return p;
}

// For its scope the application has the dark look (palette and icon theme)
// or the light one (the style's own palette, Breeze); what was there before
// comes back at the end. Widgets made inside the scope take the look.
class ScopedLook {
  public:
    explicit ScopedLook(bool dark)
        : palette_(QApplication::palette()), theme_(QIcon::themeName()) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        QIcon::setThemeName(dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze"));
    }
    ~ScopedLook() {
        QApplication::setPalette(palette_);
        QIcon::setThemeName(theme_);
    }
    ScopedLook(const ScopedLook&) = delete;
    ScopedLook& operator=(const ScopedLook&) = delete;

  private:
    QPalette palette_;
    QString theme_;
};

}  // namespace kelvara::fixtures
