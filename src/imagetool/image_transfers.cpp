// SPDX-License-Identifier: GPL-3.0-or-later
#include "argument_lines.h"
#include "file_operations.h"
#include "image_browser.h"
#include "tool_runner.h"

#include <QDir>
#include <QFileInfo>

namespace corvel {

namespace {

const QString ParentEntry = QStringLiteral("..");

// Sends one PC file or folder to imageTargetPrefix + file; a refusal gets its line.
void putOne(AppState& state, const QString& folder, const QString& file) {
    const QString what = QStringLiteral("Copying ") + file + QStringLiteral(" to ") +
                         imageTargetPrefix(state) + file;
    state.window->logLine(what);
    (void)runImageCommand(state, putCommand(state, folder, file), what);
}

QString getWording(const AppState& state, const QString& folder, const QString& name) {
    return QStringLiteral("Copying ") + imageTargetPrefix(state) + name + QStringLiteral(" to ") +
           folder;
}

// Copies the entry name of imageDir into the PC folder (which ends with the separator). The
// destination gets a second separator before the name, as the argument line has always had.
Status getOne(AppState& state, const QString& folder, const QString& name) {
    const QString destination = folder + QDir::separator() + name;
    return runImageCommand(state, getCommand(state, name, destination),
                           getWording(state, folder, name));
}

// The explorer's folder, ending with the separator, or "" while it lists the drives: there is
// no PC folder to copy from or into then, and an empty one would make the paths relative or put
// files at the root. Taken whole, since a folder name may hold any character.
QString explorerFolderPart(const AppState& state) {
    return state.window->explorerFolder();
}

// A dropped folder may arrive with a closing separator; its name is the part before it.
QString withoutClosingSeparator(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

// The names of the selected image rows, read before any get refreshes the list. The up row
// names no entry.
QStringList selectedImageNames(const AppState& state) {
    const MainWindowPort& w = *state.window;
    QStringList names;
    for (int row = 0; row < w.imageRowCount(); ++row) {
        if (w.imageRowSelected(row) && w.imageCell(row, 1) != UpRowName)
            names << w.imageCell(row, 1);
    }
    return names;
}

} // namespace

void copySelectionToImage(AppState& state) {
    MainWindowPort& w = *state.window;
    const QString folder = explorerFolderPart(state);
    if (folder.isEmpty())
        return;
    for (int index = 0; index < w.explorerEntryCount(); ++index) {
        // The parent entry stands for the folder above, not for an item of this one.
        if (!w.explorerEntrySelected(index) || w.explorerEntryName(index) == ParentEntry)
            continue;
        putOne(state, folder, w.explorerEntryName(index));
        refreshImageListing(state);
    }
}

// Every selected row is copied, one log line each, as a drag or ">>>>" copies every entry.
void copyEntryToPc(AppState& state) {
    const QStringList names = selectedImageNames(state);
    const QString folder = explorerFolderPart(state);
    if (names.isEmpty() || folder.isEmpty())
        return;
    for (const QString& name : names) {
        state.window->logLine(getWording(state, folder, name));
        (void)getOne(state, folder, name);
    }
}

void getSelectedEntries(AppState& state) {
    const QString folder = explorerFolderPart(state);
    if (folder.isEmpty())
        return;
    for (const QString& name : selectedImageNames(state))
        (void)getOne(state, folder, name);
}

// Each drag out gets a folder of its own in the run's private folder, so a name fetched for an
// earlier drag is never offered again.
QStringList fetchSelectedEntriesForDrop(AppState& state) {
    if (!state.dragOutFolder)
        state.dragOutFolder = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QStringLiteral("/corvel-drag-XXXXXX"));
    if (!state.dragOutFolder->isValid())
        return {};
    const QDir base(state.dragOutFolder->path());
    const QString name = QString::number(base.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    if (!base.mkdir(name))
        return {};
    const QString folder = base.filePath(name) + QDir::separator();
    QStringList fetched;
    for (const QString& entry : selectedImageNames(state)) {
        if (getOne(state, folder, entry) && QFileInfo::exists(folder + entry))
            fetched << folder + entry;
    }
    return fetched;
}

void putDroppedFiles(AppState& state, const QStringList& paths) {
    bool sent = false;
    for (const QString& dropped : paths) {
        const QFileInfo path(withoutClosingSeparator(dropped));
        const QString file = path.fileName();
        if (file.isEmpty())
            continue;
        const QString folder = path.path();
        putOne(state, folder.endsWith(u'/') ? folder : folder + u'/', file);
        sent = true;
    }
    if (sent)
        refreshImageListing(state);
}

void startListDrag(AppState& state, ControlId list) {
    MainWindowPort& w = *state.window;
    if (list == ControlId::ImageList) {
        // The drop on the explorer reads the image list's selection; only another program
        // makes the rows be fetched.
        if (w.selectedImageRowCount() > 0)
            w.startImageRowsDrag([&state] { return fetchSelectedEntriesForDrop(state); });
        return;
    }
    QStringList paths;
    for (int index = 0; index < w.explorerEntryCount(); ++index) {
        if (w.explorerEntrySelected(index) && w.explorerEntryName(index) != ParentEntry)
            paths << w.explorerFolder() + w.explorerEntryName(index);
    }
    if (!paths.isEmpty())
        w.startFileDrag(paths);
}

} // namespace corvel
