// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_fixture.h"

#include "platform/open_files.h"
#include "support/dotnet_recorder.h"
#include "ui/pc_explorer.h"

#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace corvel::test {

void DeployFixture::SetUp() {
    ImageFixture::SetUp();
    makeImage(ImageKind::BareFat16);
    ASSERT_TRUE(placeDotnetRecorder(emulatorPath(), emulatorRecord()));
    QDir().mkpath(project());
}

void DeployFixture::TearDown() {
    // A stand-in still holding the image would outlive the test by minutes.
    for (const platform::FileHolder& holder : platform::processesHoldingFile(imageFile()))
        platform::endProcess(holder.pid, std::chrono::milliseconds(100));
    ImageFixture::TearDown();
}

void DeployFixture::writeDeployFile(const QStringList& lines) {
    writeFile(QStringLiteral("project/corvel.deploy"), lines.join(u'\n').toUtf8() + '\n');
}

void DeployFixture::showInExplorer(const QString& folder) {
    window().pcExplorer()->setText(project(folder));
    dispatchPending();
}

void DeployFixture::pressF9() {
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : &window(), Qt::Key_F9);
    dispatchPending();
}

QStringList DeployFixture::emulatorArguments() const {
    if (!QTest::qWaitFor([this] { return QFile::exists(emulatorRecord()); }, 20000))
        return {};
    QFile file(emulatorRecord());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList args = QString::fromUtf8(file.readAll()).split(u'\n');
    args.removeLast();
    return args;
}

void DeployFixture::forgetEmulatorRun() const {
    QFile::remove(emulatorRecord());
}

void DeployFixture::emulatorHoldsTheImage() const {
    QFile hold(emulatorPath() + QStringLiteral(".hold"));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
}

qint64 DeployFixture::imageHolder() const {
    qint64 pid = 0;
    // A time-out leaves pid 0, which the caller checks.
    (void)QTest::qWaitFor(
        [&] {
            const auto holders = platform::processesHoldingFile(imageFile());
            pid = holders.isEmpty() ? 0 : holders.first().pid;
            return pid != 0;
        },
        20000);
    return pid;
}

bool DeployFixture::imageHeldBy(qint64 pid) const {
    const auto holders = platform::processesHoldingFile(imageFile());
    return std::any_of(holders.begin(), holders.end(),
                       [pid](const platform::FileHolder& holder) { return holder.pid == pid; });
}

QByteArray DeployFixture::imageBytes() const {
    QFile file(imageFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray DeployFixture::mtoolsRead(const QString& imagePath) const {
    QProcess mtype;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    mtype.setProcessEnvironment(environment);
    mtype.start(QStringLiteral("mtype"),
                {QStringLiteral("-i"), imageFile(), QStringLiteral("::") + imagePath});
    if (!mtype.waitForFinished(30000) || mtype.exitCode() != 0)
        return "<missing>";
    return mtype.readAllStandardOutput();
}

bool DeployFixture::fsckClean() const {
    QProcess fsck;
    fsck.start(QStringLiteral("fsck.fat"), {QStringLiteral("-n"), imageFile()});
    return fsck.waitForFinished(30000) && fsck.exitCode() == 0;
}

QStringList DeployFixture::linesStartingWith(const QString& prefix) const {
    QStringList found;
    for (const QString& line : newLogLines()) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

} // namespace corvel::test
