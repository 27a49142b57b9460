#include "argument_lines.h"
#include "core/path_helpers.h"
#include "file_operations.h"
#include "image_browser.h"
#include "tool_runner.h"

#include <QDir>
#include <QFileInfo>

namespace corvel {

namespace {

const QString ParentEntry = QStringLiteral("..");

// Sends one PC file or folder to imageTargetPrefix + file. Returns false when nothing was sent.
bool putOne(AppState& state, const QString& folder, const QString& file) {
    if (const QString note = unsendablePathNote(folder + file); !note.isEmpty()) {
        state.window->logLine(note);
        return false;
    }
    state.window->logLine(QStringLiteral("Copying ") + file + QStringLiteral(" to ") +
                          imageTargetPrefix(state) + file);
    runTool(state, state.hdfmonkeyExe, putLine(state, folder, file), Quiet, QString());
    return true;
}

// Copies the entry name of imageDir into the PC folder (which ends with the separator). The
// destination gets a second separator before the name, as the argument line has always had.
void getOne(AppState& state, const QString& folder, const QString& name) {
    const QString destination = folder + QDir::separator() + name;
    if (const QString note = unsendablePathNote(destination); !note.isEmpty()) {
        state.window->logLine(note);
        return;
    }
    runTool(state, state.hdfmonkeyExe, getLine(state, name, destination), Quiet, QString());
}

// The explorer's folder, or "" while it lists the drives: there is no PC folder to copy from
// or into then, and an empty one would make the paths relative or put files at the root.
QString explorerFolderPart(const AppState& state) {
    return folderPart(state.window->explorerFolder());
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
    if (folder.isEmpty() || !imagePathSendable(state))
        return;
    for (int index = 0; index < w.explorerEntryCount(); ++index) {
        // The parent entry stands for the folder above, not for an item of this one.
        if (!w.explorerEntrySelected(index) || w.explorerEntryName(index) == ParentEntry)
            continue;
        if (putOne(state, folder, w.explorerEntryName(index)))
            refreshImageListing(state);
    }
}

// Every selected row is copied, one log line each, as a drag or ">>>>" copies every entry.
void copyEntryToPc(AppState& state) {
    const QStringList names = selectedImageNames(state);
    const QString folder = explorerFolderPart(state);
    if (names.isEmpty() || folder.isEmpty() || !imagePathSendable(state))
        return;
    for (const QString& name : names) {
        state.window->logLine(QStringLiteral("Copying ") + imageTargetPrefix(state) + name +
                              QStringLiteral(" to ") + folder);
        getOne(state, folder, name);
    }
}

void getSelectedEntries(AppState& state) {
    const QString folder = explorerFolderPart(state);
    if (folder.isEmpty() || !imagePathSendable(state))
        return;
    for (const QString& name : selectedImageNames(state))
        getOne(state, folder, name);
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
        getOne(state, folder, entry);
        if (QFileInfo::exists(folder + entry))
            fetched << folder + entry;
    }
    return fetched;
}

void putDroppedFiles(AppState& state, const QStringList& paths) {
    if (paths.isEmpty() || !imagePathSendable(state))
        return;
    bool sent = false;
    for (const QString& dropped : paths) {
        const QString path = withoutClosingSeparator(dropped);
        // The name is cut at a double quote, so such a path is refused whole, before that cut
        // could make it name another file.
        if (const QString note = unsendablePathNote(path); !note.isEmpty()) {
            state.window->logLine(note);
            continue;
        }
        const QString file = filePart(path);
        if (file.isEmpty())
            continue;
        sent = putOne(state, folderPart(path), file) || sent;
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
