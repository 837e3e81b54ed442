#include "platform/desktop.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(DesktopFileUri, PercentEncodesEveryByteButUnreservedOnes) {
    struct Case {
        std::string path, uri;
    } cases[] = {
        {"/home/u/a.txt", "file:///home/u/a.txt"},
        {"/a b/100%", "file:///a%20b/100%25"},
        {"/x,y#z?w", "file:///x%2Cy%23z%3Fw"},
        {"/\xFF\xFE", "file:///%FF%FE"},
        {"/日", "file:///%E6%97%A5"},
        {"/'\"", "file:///%27%22"},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::fileUri(c.path), c.uri);
}

}  // namespace
}  // namespace kelvara
