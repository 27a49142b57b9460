// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvel::platform;

namespace {

// A stored path loses one pair of enclosing quotes and nothing else: a quote on one side is part
// of a name a PC may well hold, and stripping it would point at another file.
TEST(StoredPaths, LoseOnePairOfEnclosingQuotesOnly) {
    const struct {
        const char* stored;
        const char* path;
    } cases[] = {
        {"\"/a/my disk.img\"", "/a/my disk.img"},
        {"/a/disk.img", "/a/disk.img"},
        {"/a/disk.img\"", "/a/disk.img\""},
        {"\"/a/disk.img", "\"/a/disk.img"},
        {"\"\"/a/b\"\"", "\"/a/b\""},
        {"\"\"", ""},
        {"\"", "\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutEnclosingQuotes(QString::fromUtf8(c.stored)), QString::fromUtf8(c.path))
            << c.stored;
}

// The lookup that finds "CSpect.exe" for "cspect.exe" takes files only, and the path as given
// when something stands there.
TEST(StoredPaths, FileIgnoringCaseFindsTheOneFileOfThatName) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path() + u'/';
    QFile file(base + QStringLiteral("CSpect.exe"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("Tools")));
    EXPECT_EQ(fileIgnoringCase(base + QStringLiteral("cspect.exe")),
              base + QStringLiteral("CSpect.exe"));
    EXPECT_EQ(fileIgnoringCase(base + QStringLiteral("CSpect.exe")),
              base + QStringLiteral("CSpect.exe"));
    EXPECT_EQ(fileIgnoringCase(base + QStringLiteral("Tools")), base + QStringLiteral("Tools"));
    EXPECT_EQ(fileIgnoringCase(base + QStringLiteral("tools")), std::nullopt);
    EXPECT_EQ(fileIgnoringCase(base + QStringLiteral("other.exe")), std::nullopt);
    EXPECT_EQ(fileIgnoringCase(base + QStringLiteral("missing/cspect.exe")), std::nullopt);
    EXPECT_EQ(fileIgnoringCase(QString()), std::nullopt);
}

} // namespace
