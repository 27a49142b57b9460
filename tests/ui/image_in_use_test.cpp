// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_fixture.h"
#include "platform/dialogs.h"
#include "ui/image_list.h"
#include "ui/pc_explorer.h"

#include <functional>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace corvel;

namespace {

// Some other program with the image open on a descriptor while it sleeps.
class ImageHolder final {
public:
    explicit ImageHolder(const QString& image) {
        m_process.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; exec sleep 120"),
                         QStringLiteral("sh"), image});
        m_process.waitForStarted(10000);
    }
    ~ImageHolder() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() {
        return !m_process.waitForFinished(0) && m_process.state() == QProcess::Running;
    }

private:
    QProcess m_process;
};

class ImageInUse : public test::DeployFixture {
protected:
    void SetUp() override {
        DeployFixture::SetUp();
        putText(QStringLiteral("/old.txt"), "old");
        refreshListing();
        writeFile(QStringLiteral("project/new.txt"), "new");
        showInExplorer(QString());
    }

    void refreshListing() { m_state.ops.refreshImageListing(m_state); }

    void answer(bool yes) {
        platform::dialogs().clearShown();
        platform::dialogs().queueAnswer({yes, {}, {}});
    }

    QString lastQuestion() const {
        const auto& shown = platform::dialogs().shown();
        return shown.empty() ? QString() : shown.front().text;
    }

    void click(ControlId id) {
        static_cast<QPushButton*>(window().control(id))->click();
        dispatchPending();
    }

    void dropOnImageList(const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QWidget* viewport = window().imageList()->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        dispatchPending();
    }

    void waitForHolder(qint64 pid) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return imageHeldBy(pid); }, 20000));
    }
};

TEST_F(ImageInUse, EveryWriteAsksFirstAndNoLeavesTheImageAlone) {
    ImageHolder holder(imageFile());
    waitForHolder(holder.pid());
    const QString who = QStringLiteral("sleep (pid ") + QString::number(holder.pid()) + u')';
    const std::pair<const char*, std::function<void()>> writes[] = {
        {">>>>",
         [this] {
             selectExplorerEntries({QStringLiteral("new.txt")});
             click(ControlId::CopyToImageButton);
         }},
        {"New Folder", [this] { click(ControlId::NewFolderButton); }},
        {"Delete Files",
         [this] {
             selectRows({rowOf(QStringLiteral("old.txt"))});
             click(ControlId::DeleteFilesButton);
         }},
        {"drop", [this] { dropOnImageList(project(QStringLiteral("new.txt"))); }},
        {"Launch", [this] { click(ControlId::LaunchButton); }},
        {"F9",
         [this] {
             writeDeployFile({QStringLiteral("copy = new.txt -> /")});
             pressF9();
         }},
    };
    const QByteArray before = imageBytes();
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        answer(false);
        write();
        EXPECT_EQ(lastQuestion(), who + QStringLiteral(" has test.img open. Close it and go on?"));
        EXPECT_EQ(newLogLines().last(), QStringLiteral("Nothing written to test.img: ") + who +
                                            QStringLiteral(" has it open"));
        EXPECT_TRUE(imageBytes() == before);
        EXPECT_TRUE(holder.running());
    }
    EXPECT_FALSE(QFile::exists(emulatorRecord())) << "a second emulator started on the image";

    answer(true);
    selectExplorerEntries({QStringLiteral("new.txt")});
    click(ControlId::CopyToImageButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !holder.running(); }, 10000));
    EXPECT_EQ(imageFileBytes(QStringLiteral("/new.txt")), "new");
    EXPECT_TRUE(fsckClean());
}

// The loop a developer runs all day: the game runs from the image, F9 closes it, copies what
// changed and starts it again.
TEST_F(ImageInUse, F9OnARunningGameClosesItCopiesAndStartsItAgain) {
    writeDeployFile({QStringLiteral("copy = new.txt -> /game/"), QStringLiteral("run = new.txt")});
    emulatorHoldsTheImage();
    pressF9();
    ASSERT_FALSE(emulatorArguments().isEmpty());
    const qint64 first = imageHolder();
    ASSERT_NE(first, 0);

    writeFile(QStringLiteral("project/new.txt"), "newer");
    forgetEmulatorRun();
    const QByteArray before = imageBytes();
    answer(false);
    pressF9();
    EXPECT_EQ(lastQuestion(), QStringLiteral("cspect (pid ") + QString::number(first) +
                                  QStringLiteral(") has test.img open. Close it and go on?"));
    EXPECT_TRUE(imageBytes() == before);
    EXPECT_TRUE(imageHeldBy(first));
    EXPECT_FALSE(QFile::exists(emulatorRecord()));

    answer(true);
    pressF9();
    EXPECT_FALSE(imageHeldBy(first));
    EXPECT_EQ(mtoolsRead(QStringLiteral("/game/new.txt")), "newer");
    EXPECT_FALSE(emulatorArguments().isEmpty()) << "the game was not started again";
    const qint64 second = imageHolder();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
}

} // namespace
