// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the Trash's info files: what is read of Path= and
// DeletionDate=, and that what is written reads back.
#include "platform/trash_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kelvara {
namespace {

// Dates are local time: the cases are read in a fixed zone.
class TrashInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved)
            ::setenv("TZ", saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> saved;
};

constexpr std::int64_t kMay1 = 1777629600;  // 2026-05-01T10:00:00 UTC

TEST_F(TrashInfoTest, ReadsTheTrashInfoGroup) {
    struct Case {
        const char* name;
        std::string text;
        std::string path;
        std::optional<std::int64_t> time;
    } cases[] = {
        {"plain", "[Trash Info]\nPath=/home/u/a\nDeletionDate=2026-05-01T10:00:00\n", "/home/u/a",
         kMay1},
        {"crlf and no final break", "[Trash Info]\r\nPath=/a\r\nDeletionDate=2026-05-01T10:00:00",
         "/a", kMay1},
        {"percent-encoded, either case", "[Trash Info]\nPath=/a%20b/%e3%81%82%2Fc%\n",
         "/a b/\xE3\x81\x82/c%", std::nullopt},
        {"relative, as written", "[Trash Info]\nPath=old-footage\n", "old-footage", std::nullopt},
        {"before any group", "Path=/x\nDeletionDate=2026-05-01T10:00:00\n", "", std::nullopt},
        {"another group", "[Other]\nPath=/x\n[Trash Info]\nPath=/y\n", "/y", std::nullopt},
        {"first that names something", "[Trash Info]\nPath=\nPath=/b\nPath=/c\n", "/b",
         std::nullopt},
        {"first date that reads",
         "[Trash Info]\nDeletionDate=yesterday\nDeletionDate=2026-05-01T10:00:00\n"
         "DeletionDate=2027-01-01T00:00:00\n",
         "", kMay1},
        {"date with more after it", "[Trash Info]\nDeletionDate=2026-05-01T10:00:00Z\n", "",
         std::nullopt},
        {"keys are case-sensitive", "[Trash Info]\npath=/x\n", "", std::nullopt},
        {"empty", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const TrashInfo::Info info = TrashInfo::parse(c.text);
        EXPECT_EQ(info.path, c.path) << c.name;
        EXPECT_EQ(info.deletionTime, c.time) << c.name;
    }
}

TEST_F(TrashInfoTest, WritesWhatItReadsBack) {
    EXPECT_EQ(TrashInfo::write("/home/u/a b", kMay1),
              "[Trash Info]\nPath=/home/u/a%20b\nDeletionDate=2026-05-01T10:00:00\n");
    for (const std::string& path :
         {std::string("/"), std::string("rel/ative"), std::string("/line\nbreak\r%41"),
          std::string("/nul\0byte", 9), std::string("/\xFF\xFE not UTF-8"),
          std::string("/[Trash Info]\nPath=/elsewhere")}) {
        const TrashInfo::Info info = TrashInfo::parse(TrashInfo::write(path, kMay1));
        EXPECT_EQ(info.path, path);
        EXPECT_EQ(info.deletionTime, kMay1);
    }
}

}  // namespace
}  // namespace kelvara
