// SPDX-License-Identifier: GPL-3.0-or-later
// The image tool arrives from the copy shipped with Corvel, through its file address, with no
// server involved; and no other address may make the download engine read local files.
#include "loopback_server.h"
#include "platform/dialogs.h"
#include "provision/download.h"
#include "provision/endpoints.h"
#include "support/app_fixture.h"
#include "ui/image_list.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace corvel;

namespace {

// The build places a link to the image tool beside this test program, as the build tree
// places the tool beside corvel.
QString besideTool() {
    // absoluteFilePath does not resolve the link, so the address names the link beside this
    // program.
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/corvel-imagetool"))
        .absoluteFilePath();
}

QString fileAddress(const QString& path) {
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

QByteArray contents(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LocalTool : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // With the variable unset, the default address applies.
        qunsetenv("CORVEL_IMAGETOOL_URL");
        ASSERT_TRUE(QFileInfo(besideTool()).isExecutable());
    }
};

TEST_F(LocalTool, DefaultAddressIsTheShippedCopyUnlessTheVariableNamesAnother) {
    // The address is read again on each call, so setting the variable changes the next result.
    EXPECT_EQ(endpoints().toolUrl, fileAddress(besideTool()));
    qputenv("CORVEL_IMAGETOOL_URL", "http://127.0.0.1:9/tool");
    EXPECT_EQ(endpoints().toolUrl, QStringLiteral("http://127.0.0.1:9/tool"));
    qunsetenv("CORVEL_IMAGETOOL_URL");
}

TEST_F(LocalTool, LaunchFetchesTheToolFromItsFileAddressAndItListsTheImage) {
    start();
    writeFile(QStringLiteral("cspect/CSpect.exe"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(startFolder() + QStringLiteral("cspect/CSpect.exe"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString image = writeFile(QStringLiteral("img/test.img"), test::makeFatImage(1024));
    m_state.imagePath = image;
    // No tool exists in the start folder yet, so launching must offer to download one.
    ASSERT_FALSE(QFileInfo::exists(startFolder() + QStringLiteral("hdfmonkey")));

    platform::dialogs().clearShown();
    // One answer is queued, and exactly one dialog is expected: the download question.
    platform::dialogs().queueAnswer({true, QString(), {}});
    auto* launch = static_cast<QPushButton*>(window().control(ControlId::LaunchButton));
    QTest::mouseClick(launch, Qt::LeftButton);
    // The click only queues work. Dispatching runs the download and the steps that follow.
    dispatchPending();

    ASSERT_EQ(platform::dialogs().shown().size(), 1u);
    EXPECT_EQ(platform::dialogs().shown()[0].text,
              QStringLiteral("Cannot find HDFmonkey.exe, do you want to download?"));
    const QString arrived = startFolder() + QStringLiteral("hdfmonkey/hdfmonkey");
    // The tool arrives executable under hdfmonkey/ in the start folder, byte for byte equal to the
    // shipped copy.
    ASSERT_TRUE(QFileInfo(arrived).isExecutable());
    EXPECT_EQ(contents(arrived), contents(besideTool()));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Downloading ") + fileAddress(besideTool())));
    EXPECT_TRUE(lines.contains(QStringLiteral("Downloaded hdfmonkey.exe")));
    // Once the tool has arrived, no prerequisite is counted as missing.
    EXPECT_EQ(m_state.prerequisitesMissing, 0);

    // The arrived tool does real work on the image, and the window lists what it wrote.
    const QString note = writeFile(QStringLiteral("note.txt"), "hello\n");
    // The arrived tool writes note.txt into the image as NOTE.TXT and must exit with 0.
    ASSERT_EQ(QProcess::execute(arrived,
                                {QStringLiteral("put"), image, note, QStringLiteral("NOTE.TXT")}),
              0);
    // Column 1 of the refreshed image list holds the file names.
    m_state.ops.refreshImageListing(m_state);
    ImageList* list = window().imageList();
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row)
        names << list->cell(row, 1);
    EXPECT_TRUE(names.contains(QStringLiteral("NOTE.TXT"))) << names.join(u'|').toStdString();
}

// Only the configured tool address may be a file address; a server cannot redirect there.
TEST_F(LocalTool, FileSchemeOnlyForTheConfiguredAddressNeverThroughARedirect) {
    // The local server supplies the redirects. Its "redirect-to?" route takes the redirect target
    // from the query.
    test::LoopbackServer server;
    ASSERT_TRUE(server.running());
    const QString configured = fileAddress(besideTool());
    // A second file in the start folder stands for any local file other than the configured tool.
    const QString other = fileAddress(writeFile(QStringLiteral("secret.txt"), "secret\n"));
    struct Case {
        const char* name;
        QString url;
        std::optional<ErrorKind> failure;
    } cases[] = {
        {"configured file address", configured, std::nullopt},
        {"another file address", other, ErrorKind::Invalid},
        {"redirect to the configured address",
         server.url(QStringLiteral("redirect-to?")) +
             QString::fromUtf8(QUrl::toPercentEncoding(configured)),
         ErrorKind::Invalid},
        {"redirect to another file", server.url(QStringLiteral("redirect-to?")) + other,
         ErrorKind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = startFolder() + QStringLiteral("fetched");
        auto started = startDownload(c.url, target);
        ASSERT_TRUE(started.ok());
        auto& transfer = started.value();
        std::optional<Status> end;
        // qWait processes events while polling, so the transfer can progress until it has an
        // outcome.
        while (!(end = downloadOutcome(*transfer)))
            QTest::qWait(10);
        // Success is compared as nullopt, and a failure as its error kind.
        EXPECT_EQ(end->ok() ? std::nullopt : std::optional(end->kind()), c.failure)
            << end->message().toStdString();
        // The target exists afterwards only for the configured address. Every other case leaves no
        // file.
        finishDownload(transfer);
        EXPECT_EQ(QFileInfo::exists(target), !c.failure);
        if (!c.failure) {
            EXPECT_EQ(contents(target), contents(besideTool()));
        }
        // The target is removed so the next case starts with no file there.
        QFile::remove(target);
    }
    // A probe of the configured file address gives the tool's size. Any other file address gives
    // 0.
    EXPECT_EQ(probeContentLength(configured), QFileInfo(besideTool()).size());
    EXPECT_EQ(probeContentLength(other), 0);
}

} // namespace
