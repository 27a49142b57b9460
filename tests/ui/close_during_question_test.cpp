// SPDX-License-Identifier: GPL-3.0-or-later
// A close request from the window system while a question is open: the question is cancelled,
// nothing it would have led to happens, no later question appears, and the program ends as any
// close does. Runs under a real X server, where the request arrives as a window manager sends it
// (the offscreen platform delivers closes that X would have dropped for a blocked window).
#include "core/startup.h"
#include "imagetool/image_browser.h"
#include "imagetool/image_fixture.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace corvel::test {
namespace {

struct Question {
    const char* name;
    ControlId button;
    const char* title; // nullptr: the settings file's path, the built-in editor's title
    bool imageMissing; // so the action would go on to ask a second question
    // The launch's question before the image size chooser, answered Yes by script; the emulator
    // is then present, so nothing is fetched.
    bool yesBeforeChooser = false;
    // The questions recorded by the dialog interface; the editor is a window, not a question.
    std::size_t recorded = 1;
};

void PrintTo(const Question& question, std::ostream* out) {
    *out << question.name;
}

QDialog* openRequester(const QWidget* mainWindow) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog != nullptr && window != mainWindow && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

class CloseDuringQuestion : public ImageFixture, public ::testing::WithParamInterface<Question> {
protected:
    void TearDown() override {
        platform::dialogs().setScripted(true);
        ImageFixture::TearDown();
    }
};

TEST_P(CloseDuringQuestion, CancelsItAndEndsTheProgramWithTheSettingsSaved) {
    const Question& question = GetParam();
    makeImage();
    putText(QStringLiteral("keep.txt"), "kept\r\n");
    refreshImageListing(m_state);
    selectRows({rowOf(QStringLiteral("keep.txt"))});
    if (question.imageMissing)
        m_state.imagePath = u'"' + startFolder() + QStringLiteral("img/missing.img\"");
    if (question.yesBeforeChooser) {
        writeFile(QStringLiteral("cspect/cspect.exe"), "MZ");
        platform::dialogs().queueAnswer({true, QString(), {}});
    }
    qunsetenv("CORVEL_EDITOR");
    const QStringList listingBefore = imageListing();
    const QString imageBefore = m_state.imagePath;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    platform::dialogs().clearShown();
    platform::dialogs().setScripted(false);

    QString seenTitle;
    bool windowBlocked = true;
    QProcess closer;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* open = openRequester(&window());
        if (open == nullptr)
            return;
        watch.stop();
        seenTitle = open->windowTitle();
        // Qt hands a window system's close request on only to windows no modal one blocks.
        windowBlocked = QGuiApplication::modalWindow() != nullptr;
        closer.start(QStringLiteral("python3"), {QStringLiteral(CORVEL_CLOSE_REQUEST_SCRIPT),
                                                 QString::number(window().winId())});
    });
    watch.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [this] {
        ADD_FAILURE() << "the question was still open a minute after the close request";
        platform::dialogs().cancelForClose();
        m_state.events.requestClose();
    });
    giveUp.start(60000);

    QTest::mouseClick(window().control(question.button), Qt::LeftButton);
    runMainLoop(m_state);
    giveUp.stop();
    closer.waitForFinished(10000);

    EXPECT_EQ(closer.exitCode(), 0) << closer.readAllStandardError().toStdString();
    const QString title = question.title != nullptr ? QString::fromLatin1(question.title)
                                                    : startFolder() + QStringLiteral("zelt.cfg");
    EXPECT_EQ(seenTitle, title);
    EXPECT_FALSE(windowBlocked);
    EXPECT_EQ(platform::dialogs().shown().size(), question.recorded)
        << "a later question was shown";
    EXPECT_EQ(openRequester(&window()), nullptr);
    EXPECT_EQ(shutDown(m_state), 0);
    EXPECT_TRUE(QFile::exists(startFolder() + QStringLiteral("zelt.cfg")));
    EXPECT_EQ(imageListing(), listingBefore);
    EXPECT_EQ(m_state.imagePath, imageBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, CloseDuringQuestion,
    ::testing::Values(Question{"YesNo", ControlId::DeleteFilesButton, "Confirm", false},
                      Question{"TextInput", ControlId::NewFolderButton, "Create new folder", false},
                      Question{"FileRequester", ControlId::SelectImageButton,
                               "Select Disk Image File", false},
                      Question{"YesNoThenAnother", ControlId::LaunchButton, "ERROR", true},
                      Question{"Editor", ControlId::ConfigButton, nullptr, false, false, 0},
                      Question{"ChoiceDialog", ControlId::LaunchButton,
                               "Download ZX Next distribution", true, true, 2}),
    [](const ::testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvel::test
