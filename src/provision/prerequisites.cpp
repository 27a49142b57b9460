// SPDX-License-Identifier: GPL-3.0-or-later
#include "prerequisites.h"

#include "choices.h"
#include "core/argument_list.h"
#include "core/path_helpers.h"
#include "download_wait.h"
#include "endpoints.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "unpack_wait.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvel {

namespace {

const QString kErrorTitle = QStringLiteral("ERROR");
const QString kDefaultZip = QStringLiteral("CSpect2_15_01.zip");
constexpr int kSizeDialogFlags = 0x044; // multiple choice, above all windows
// A version line is a few characters; a server that sends more gets the default name.
constexpr qint64 kVersionReadBytes = 256;

void status(AppState& state, const QString& text) {
    state.window->setStatusText(2, text);
}
void log(AppState& state, const QString& text) {
    state.window->logLine(text);
}
void cursor(AppState& state, platform::WindowCursor shape) {
    state.window->setCursor(shape);
}

bool presentIgnoringCase(const QString& path) {
    return platform::fileIgnoringCase(path).has_value();
}

// What an unpack made is used only when it is a file of its own in its folder, not a link that
// could lead a later write or launch elsewhere.
bool unpackedFile(const std::optional<QString>& path) {
    const QFileInfo info(path.value_or(QString()));
    return path && info.isFile() && !info.isSymLink();
}

// The unpack of the archive (a name in the start folder) into the folder of that name below
// it. A failure is logged with what went wrong and reported in the status bar.
bool unpack(AppState& state, const QString& archive, const QString& folder, BusyNote* busy) {
    const Status result = unpackWithProgress(state, state.startDir + archive,
                                             state.startDir + folder + QDir::separator(), busy);
    if (!result.ok()) {
        log(state, QStringLiteral("Extracting ") + archive + QStringLiteral(" failed: ") +
                       result.message());
        status(state, QStringLiteral("Extract error!"));
    }
    return result.ok();
}

// A download whose failure is logged with its reason; each caller adds its own report.
Status download(AppState& state, const QString& url, const QString& target,
                std::optional<DownloadDisplay> display) {
    auto transfer = startDownload(url, target);
    const Status end = transfer.ok() ? waitForDownload(state, transfer.value(), display)
                                     : Status(transfer.error());
    if (!end.ok())
        log(state,
            QStringLiteral("Downloading ") + url + QStringLiteral(" failed: ") + end.message());
    return end;
}

// The version becomes part of a file name in the start folder, so a line that could name
// another folder counts as unreadable.
bool usableVersion(const QString& line) {
    return isPlainFileName(line);
}

void fetchVersion(AppState& state, const Endpoints& urls) {
    log(state, QStringLiteral("Grabbing version ") + urls.versionUrl);
    const QString versionFile = state.startDir + QStringLiteral("ver.txt");
    auto transfer = startDownload(urls.versionUrl, versionFile);
    if (!transfer.ok())
        return;
    showChecking(state);
    // A version file that cannot be fetched leaves the default archive name, as an unusable one
    // does; the reason is still logged.
    if (const Status end = waitForDownload(state, transfer.value(), std::nullopt); !end.ok())
        log(state, QStringLiteral("Grabbing version failed: ") + end.message());
    if (const auto line = platform::readFirstLine(versionFile, kVersionReadBytes);
        line && usableVersion(*line)) {
        state.titleText = *line;
        state.titleText.replace(u'.', u'_');
        state.cspectZip = QStringLiteral("CSpect") + state.titleText + QStringLiteral(".zip");
    } else {
        state.cspectZip = kDefaultZip;
    }
    log(state, QStringLiteral("Version : ") + state.cspectZip);
    status(state, QStringLiteral("Done"));
}

void reportEmulatorMissing(AppState& state) {
    status(state, QStringLiteral("Download error!"));
    log(state, QStringLiteral("An error occured trying to download ") + state.cspectZip);
    log(state, QStringLiteral("Unable to find CSpect.exe in current directory!!"));
    log(state, QStringLiteral("Please make sure this program to your CSpect folder."));
    state.prerequisitesMissing = 1;
}

void checkEmulator(AppState& state, const Endpoints& urls) {
    if (presentIgnoringCase(state.cspectExe)) {
        state.prerequisitesMissing = 0;
        return;
    }
    if (!platform::dialogs().askYesNo(
            kErrorTitle, QStringLiteral("Cannot find CSpect.exe, do you want to download?")))
        return;
    fetchVersion(state, urls);
    const QString url = urls.emulatorBase + state.cspectZip;
    const qint64 length = probeContentLength(state, url);
    log(state, QStringLiteral("Downloading ") + url);
    if (!download(state, url, state.startDir + state.cspectZip, DownloadDisplay{length, 99}).ok()) {
        reportEmulatorMissing(state);
        return;
    }
    log(state, QStringLiteral("Downloaded ") + state.cspectZip);
    status(state, QStringLiteral("Done"));
    log(state, QStringLiteral("Extracting ") + state.cspectZip +
                   QStringLiteral(" To current directory..."));
    status(state, QStringLiteral("Extracting .... "));
    cursor(state, platform::WindowCursor::Wait);
    if (!unpack(state, state.cspectZip, QStringLiteral("cspect"), nullptr)) {
        state.prerequisitesMissing = 1;
    } else if (unpackedFile(platform::fileIgnoringCase(state.cspectExe))) {
        status(state, QStringLiteral("Done"));
    } else {
        // An archive without the emulator must not let the launch go ahead.
        log(state, QStringLiteral("Extracting ") + state.cspectZip + QStringLiteral(" failed: ") +
                       state.cspectExe + QStringLiteral(" is still missing"));
        status(state, QStringLiteral("Extract error!"));
        state.prerequisitesMissing = 1;
    }
    cursor(state, platform::WindowCursor::None);
}

void reportToolMissing(AppState& state) {
    status(state, QStringLiteral("Download error!"));
    log(state, QStringLiteral("An error occured trying to download hdfmonkey.exe"));
    log(state, QStringLiteral("Unable to find HDFMonkey.exe in current directory!!"));
    log(state, QStringLiteral("Please make sure this program to your corvel folder."));
    state.prerequisitesMissing = 1;
}

void checkTool(AppState& state, const Endpoints& urls) {
    if (platform::pathKind(state.hdfmonkeyExe) != platform::PathKind::Missing) {
        state.prerequisitesMissing = 0;
        return;
    }
    if (!platform::dialogs().askYesNo(
            kErrorTitle, QStringLiteral("Cannot find HDFmonkey.exe, do you want to download?")))
        return;
    platform::makeFolder(state.startDir + QStringLiteral("hdfmonkey"));
    const qint64 length = probeContentLength(state, urls.toolUrl);
    log(state, QStringLiteral("Downloading ") + urls.toolUrl);
    if (!download(state, urls.toolUrl, state.hdfmonkeyExe, DownloadDisplay{length, 100}).ok()) {
        reportToolMissing(state);
        return;
    }
    QFile::setPermissions(state.hdfmonkeyExe, QFile::permissions(state.hdfmonkeyExe) |
                                                  QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                  QFileDevice::ExeOther);
    log(state, QStringLiteral("Downloaded hdfmonkey.exe"));
    status(state, QStringLiteral("Done"));
    cursor(state, platform::WindowCursor::None);
}

void warnAboutBlanks(AppState& state) {
    platform::dialogs().messageBox(
        kErrorTitle,
        QStringLiteral(
            "Error! You have a space in your file / path name! Please do not use spaces!"));
    log(state,
        QStringLiteral("Error! You have a space in your file / path name! Please use NO spaces!"));
    log(state, QStringLiteral("Do not use eg : D:\\My Stuff\\Files\\IMG\\this is the file.img"));
    log(state, QStringLiteral("Do use     eg : D:\\My_Stuff\\Files\\IMG\\this_is_the_file.img"));
    state.prerequisitesMissing = 1;
}

// Returns the chooser's result when no size was given, else 1 with the size word set.
int askImageSize(AppState& state, QString& sizeWord) {
    clearChoices(state.choices);
    addChoice(state.choices, QStringLiteral("2GB (download size 17MB - recommended)"), 0, 0, 0);
    addChoice(state.choices, QStringLiteral("4GB (download size 19.2MB)"), 0, 0, 0);
    addChoice(state.choices, QStringLiteral("8GB (download size 23.7MB)"), 0, 0, 0);
    addChoice(state.choices, QStringLiteral("16GB (download size 32.2MB)"), 0, 0, 0);
    const int result = chooseFromList(QStringLiteral("Download ZX Next distribution"),
                                      QStringLiteral("Please pick an image size:"), state.choices,
                                      kSizeDialogFlags, 1, state.window->widget(), 0, 0);
    if (result < 1)
        return result;
    for (const ChoiceItem& row : state.choices)
        if (row.value != 0)
            sizeWord = row.text.section(u' ', 0, 0).toLower();
    return 1;
}

void installImage(AppState& state, const Endpoints& urls, const QString& baseName, BusyNote& busy) {
    const QString url = urls.imageBase + baseName + QStringLiteral(".zip");
    const qint64 length = probeContentLength(state, url);
    log(state, QStringLiteral("Downloading ") + url);
    if (!download(state, url, state.startDir + baseName + QStringLiteral(".zip"),
                  DownloadDisplay{length, 100})
             .ok()) {
        status(state, QStringLiteral("Download error!"));
        log(state, QStringLiteral("An error occured trying to download the image"));
        return;
    }
    log(state, QStringLiteral("Downloaded ") + baseName + QStringLiteral(".zip"));
    status(state, QStringLiteral("Done"));
    log(state, QStringLiteral("Extracting ") + baseName + QStringLiteral(".zip to ") + baseName +
                   QStringLiteral(".img"));
    busy.setLabelText(QStringLiteral("Please wait .. Extracting"));
    log(state, QStringLiteral("Please wait! This may take a few minutes"));
    status(state, QStringLiteral("Extracting .... "));
    cursor(state, platform::WindowCursor::Wait);
    const QString image = state.startDir + QStringLiteral("img") + QDir::separator() + baseName +
                          QStringLiteral(".img");
    if (!unpack(state, baseName + QStringLiteral(".zip"), QStringLiteral("img"), &busy)) {
        state.prerequisitesMissing = 1;
    } else if (unpackedFile(image)) {
        status(state, QStringLiteral("Done"));
        log(state, QStringLiteral("Ready"));
        state.imagePath = image;
        state.window->setImagePathText(state.imagePath);
        if (state.ops.refreshImageListing)
            state.ops.refreshImageListing(state);
    } else {
        log(state, QStringLiteral("Extracting ") + baseName + QStringLiteral(".zip failed: ") +
                       image + QStringLiteral(" is missing"));
        status(state, QStringLiteral("Extract error!"));
        state.prerequisitesMissing = 1;
    }
    cursor(state, platform::WindowCursor::None);
}

// Holds the chooser's result when the user gave no size: the check ends there.
std::optional<int> checkImage(AppState& state, const Endpoints& urls, QString& baseName) {
    if (state.imagePath.contains(u' '))
        warnAboutBlanks(state);
    if (platform::pathKind(unquotedImagePath(state.imagePath)) != platform::PathKind::Missing)
        return std::nullopt;
    log(state, state.imagePath);
    if (!platform::dialogs().askYesNo(
            kErrorTitle,
            QStringLiteral("Cannot find an .img file, do you want to download one?"))) {
        state.prerequisitesMissing = 1;
        log(state,
            QStringLiteral("You tried to launch CSpect in NextZXOS mode with no disk image file"));
        return std::nullopt;
    }
    QString sizeWord;
    const int picked = askImageSize(state, sizeWord);
    if (picked < 1) {
        state.prerequisitesMissing = 1;
        return picked;
    }
    baseName = QStringLiteral("cspect-next-") + sizeWord;
    state.events.pumpOneWindowEvent();
    std::unique_ptr<BusyNote> busy = state.window->showBusyNote();
    state.window->setAcceptsInput(false);
    installImage(state, urls, baseName, *busy);
    busy.reset();
    state.window->setAcceptsInput(true);
    return std::nullopt;
}

// The launch needs the emulator and the disk image whatever the steps before decided: a tool
// found present must not clear a failed emulator install, nor may a failed image install leave
// the launch an empty image path.
void settleVerdict(AppState& state) {
    QStringList missing;
    if (!presentIgnoringCase(state.cspectExe))
        missing << QStringLiteral("the emulator (") + state.cspectExe + u')';
    const QString image = unquotedImagePath(state.imagePath);
    if (image.isEmpty() || platform::pathKind(image) == platform::PathKind::Missing)
        missing << QStringLiteral("the disk image (") + state.imagePath + u')';
    if (missing.isEmpty())
        return;
    log(state, QStringLiteral("CSpect cannot be launched, missing: ") +
                   missing.join(QStringLiteral(" and ")));
    state.prerequisitesMissing = 1;
}

// Downloads are left behind until a check finds nothing missing; a crash mid-transfer can
// leave the ".part" name beside each, which goes with them. Only plain names are joined to the
// start folder, so nothing outside it is ever deleted.
void removeDownloads(const AppState& state, const QString& baseName) {
    const QStringList names = {state.cspectZip, QStringLiteral("hdfmonkey.zip"),
                               baseName + QStringLiteral(".zip"), QStringLiteral("ver.txt")};
    for (const QString& name : names) {
        if (!isPlainFileName(name))
            continue;
        platform::deleteFile(state.startDir + name);
        platform::deleteFile(state.startDir + name + QStringLiteral(".part"));
    }
}

} // namespace

int ensurePrerequisites(AppState& state) {
    const Endpoints urls = endpoints();
    checkEmulator(state, urls);
    checkTool(state, urls);
    QString baseName;
    if (const auto noSize = checkImage(state, urls, baseName))
        return *noSize;
    settleVerdict(state);
    if (state.prerequisitesMissing == 0)
        removeDownloads(state, baseName);
    state.window->setStatusProgress(1, 0, FieldStyle::Raised, 0, 1);
    return 0;
}

} // namespace corvel
