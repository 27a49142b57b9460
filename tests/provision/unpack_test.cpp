// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_server.h"
#include "platform/archive_unpack.h"

#include <csignal>
#include <gtest/gtest.h>
#include <ostream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace corvel;

// Lets googletest print QString values in failure messages as quoted text, converted to a
// std::string first.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The name each archive in these tests gives its main entry; the expected error messages are also
// built from it.
const QString kImage = QStringLiteral("cspect-next-2gb.img");

// A start folder with img/ as the destination, beside a folder standing for the rest of the
// disk, which holds one precious file.
class Unpack : public ::testing::Test {
protected:
    // Only the start and outside folders are made here, not img/, so each test decides whether the
    // destination exists. The victim's fixed content "precious" is what the hostile cases check
    // after each unpack.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        QDir().mkpath(start());
        QDir().mkpath(outside());
        QFile victim(victimPath());
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("precious");
    }
    // Each folder path ends in '/', so the helpers below build file paths by plain appending.
    QString start() const { return m_root.path() + QStringLiteral("/start/"); }
    QString destination() const { return start() + QStringLiteral("img/"); }
    QString outside() const { return m_root.path() + QStringLiteral("/outside/"); }
    QString victimPath() const { return outside() + QStringLiteral("victim.txt"); }

    // Runs the Python generator with the zip path, the case kind, the entry name and the target,
    // and returns the zip's path. It uses EXPECT rather than ASSERT because googletest's ASSERT
    // macros can only appear in functions returning void. The zip sits directly in m_root, outside
    // both folders that tree() lists, so making it never changes the snapshot.
    QString hostileZip(const QString& kind, const QString& target) const {
        const QString zip = m_root.path() + u'/' + kind + QStringLiteral(".zip");
        EXPECT_TRUE(
            test::runProgram(QStringLiteral("python3"), {QStringLiteral(CORVEL_HOSTILE_ZIP_SCRIPT),
                                                         zip, kind, kImage, target}));
        return zip;
    }
    // Every call shares m_progress, so within one test its counters are those of the latest unpack
    // only if the unpacker resets them.
    Status unpack(const QString& zip) {
        return platform::unpackArchive(zip, destination(), m_progress);
    }
    // Everything below the start folder and the outside folder, with what each entry is.
    QStringList tree() const {
        QStringList entries;
        // Hidden and system entries are included so leftover dot-files or special files show up in
        // the listing. QDirIterator does not follow symlinks without FollowSymlinks, so a planted
        // link is listed but not walked into.
        for (const QString& top : {start(), outside()}) {
            QDirIterator it(top,
                            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                // The link test comes first, so a link to a folder is reported as " link", not "
                // dir".
                entries << info.filePath() + (info.isSymLink() ? QStringLiteral(" link")
                                              : info.isDir()   ? QStringLiteral(" dir")
                                                               : QString());
            }
        }
        // Sorting makes the listing independent of the order in which entries are iterated, so two
        // snapshots compare equal when their contents match.
        entries.sort();
        return entries;
    }

    // The temporary root, and everything under it, is removed when the fixture is destroyed after
    // each test.
    QTemporaryDir m_root;
    platform::UnpackProgress m_progress;
};

// Each refused archive fails whole as the archive's fault, names what it refused, writes nothing
// at all (not even the harmless entries before the bad one) and leaves everything outside
// untouched.
TEST_F(Unpack, HostileArchivesFailWholeAndChangeNothing) {
    // kind picks the archive shape the script builds, target is the path the archive aims at, and
    // named is a substring the error message must contain.
    struct Case {
        const char* kind;
        QString target;
        QString named; // part of the problem line
    };
    // A path inside the outside folder, where an escaping or absolute entry would land; the tree
    // comparison then shows it.
    const QString absolute = outside() + QStringLiteral("planted.txt");
    const Case cases[] = {
        {"link-file", victimPath(), kImage + QStringLiteral(" is a link")},
        {"link-folder", victimPath(), QStringLiteral("sub is a link")},
        {"absolute", absolute, absolute + QStringLiteral(" has an absolute name")},
        {"climb", absolute, QStringLiteral("leaves the destination folder")},
        {"device", absolute, kImage + QStringLiteral(" is neither a file nor a folder")},
        {"bad-crc", absolute, kImage + QStringLiteral(" is damaged")},
        {"cut", absolute, QStringLiteral("the archive is damaged")},
    };
    // The destination exists before the snapshot, so a refused unpack must neither remove it nor
    // leave anything inside it.
    QDir().mkpath(destination());
    const QStringList before = tree();
    // Every case is checked against the same snapshot, so no case may leave a trace that a later
    // case would inherit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Status result = unpack(hostileZip(QString::fromLatin1(c.kind), c.target));
        ASSERT_FALSE(result.ok());
        // Invalid marks the archive's own fault, in contrast to the Io kind the full-disk test
        // expects.
        EXPECT_EQ(result.kind(), ErrorKind::Invalid);
        EXPECT_TRUE(result.message().contains(c.named)) << result.message().toStdString();
        // The listings are joined into single strings so that a mismatch prints both trees whole.
        EXPECT_EQ(tree().join(u'\n').toStdString(), before.join(u'\n').toStdString());
        // The victim is read again after each case, which catches writes made through a link even
        // when the tree listing is unchanged.
        QFile victim(victimPath());
        ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
        EXPECT_EQ(victim.readAll(), "precious");
    }
}

// A good archive replaces what is there, makes its folders, turns zero runs into holes and
// counts every byte against the total.
TEST_F(Unpack, WritesFilesWholeWithHolesAndCountsProgress) {
    // 8 << 20 is 8,388,608 zero bytes with markers at both ends. A writer that makes holes must
    // still keep the first and last bytes and the exact length.
    QByteArray image(8 << 20, '\0');
    image.replace(0, 5, "BOOT!");
    image.replace(image.size() - 3, 3, "END");
    const QByteArray inner = "inner file\n";
    QTemporaryDir staging;
    // The docs subfolder gives the archive a nested entry, so the unpack must create docs/ itself.
    QDir().mkpath(staging.filePath(QStringLiteral("docs")));
    for (const auto& [name, bytes] :
         {std::pair{kImage, image}, std::pair{QStringLiteral("docs/readme.txt"), inner}}) {
        QFile file(staging.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString zip = m_root.path() + QStringLiteral("/good.zip");
    // zip runs inside the staging folder, so the entries are stored under relative names such as
    // docs/readme.txt.
    ASSERT_TRUE(test::runProgram(
        QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-r"), zip, kImage, QStringLiteral("docs")},
        staging.path()));
    // A stale copy with different content proves that the unpack replaces an existing file and
    // does not append to or keep it.
    QDir().mkpath(destination());
    QFile old(destination() + kImage);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content that must go");
    old.close();

    const Status result = unpack(zip);
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    QFile unpacked(destination() + kImage);
    ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly));
    // EXPECT_TRUE on == is used rather than EXPECT_EQ so that a failure does not print two 8 MiB
    // values.
    EXPECT_TRUE(unpacked.readAll() == image);
    QFile readme(destination() + QStringLiteral("docs/readme.txt"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), inner);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(destination() + kImage).constData(), &info), 0);
    // st_blocks counts 512-byte units, so at most 64 KiB may be allocated for 8 MiB of content;
    // this holds only on a filesystem that keeps holes.
    EXPECT_LE(info.st_blocks * 512, 64 * 1024) << "the zeros take no space";
    // 8,388,608 image bytes plus the 11 bytes of "inner file\n" gives 8,388,619, which both
    // counters must reach.
    const qint64 total = image.size() + inner.size();
    EXPECT_EQ(m_progress.total.load(), total);
    EXPECT_EQ(m_progress.written.load(), total);
    // No hidden "*.corvel-part" file may be left behind once the unpack has succeeded.
    EXPECT_TRUE(QDir(destination())
                    .entryList({QStringLiteral("*.corvel-part")}, QDir::Hidden | QDir::Files)
                    .isEmpty());
}

// A disk that fills up (here a file-size limit) fails the unpack as a write failure, not the
// archive's, and leaves neither the cut file nor its half-written copy.
TEST_F(Unpack, AFullDiskIsAFailureAndLeavesNoFile) {
    // 256 KiB of random bytes barely compress, so the unpacked file is certain to pass the 64 KiB
    // limit. The fixed seed 9 makes the archive the same on every run.
    QByteArray noise(256 * 1024, '\0');
    QRandomGenerator generator(9);
    for (char& byte : noise)
        byte = static_cast<char>(generator.generate());
    const QString zip = m_root.path() + QStringLiteral("/noise.zip");
    // The archive is built before the limit is lowered, so building it cannot hit the limit
    // itself.
    ASSERT_TRUE(test::makeZip(zip, {{kImage, noise}}));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, which lets the process raise it back again below.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status result = unpack(zip);
    // The limit and the handler are restored before any ASSERT, because an ASSERT that fails
    // returns early and would leave later tests limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(result.ok());
    // Running out of space is reported as Io, not as the archive's fault (Invalid).
    EXPECT_EQ(result.kind(), ErrorKind::Io);
    EXPECT_TRUE(result.message().startsWith(kImage + QStringLiteral(" could not be written")))
        << result.message().toStdString();
    // The destination must hold nothing at all, neither the image nor a part file.
    EXPECT_TRUE(QDir(destination())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

} // namespace
