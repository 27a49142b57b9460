// SPDX-License-Identifier: GPL-3.0-or-later
#include "dispatch.h"

#include "core/path_helpers.h"
#include "core/settings.h"
#include "deploy_run.h"
#include "image_in_use.h"
#include "imagetool/file_operations.h"
#include "imagetool/image_browser.h"
#include "launcher/emulator_launch.h"

namespace corvel {

namespace {

// The writes a person starts from the window each ask first when another process (a running
// emulator) has the image open; an action with nothing to act on asks nothing.
void deleteSelection(AppState& state) {
    if (state.window->selectedImageRowCount() > 0 && currentImageFreeForWriting(state))
        deleteSelectedEntries(state);
}

void copySelectionIn(AppState& state) {
    if (state.window->firstSelectedExplorerEntry() >= 0 && currentImageFreeForWriting(state))
        copySelectionToImage(state);
}

void dispatchMenu(AppState& state, int number) {
    switch (number) {
    case FilterEnterMenuNumber:
        applyExplorerFilter(state);
        break;
    case 300:
    case 301:
        viewEntryInEditor(state);
        break;
    case 303:
        deleteSelection(state);
        break;
    default:
        break;
    }
}

// A double-click on a file of the explorer: a "nex" program starts in the emulator, anything
// else opens with the desktop's program for it.
void launchExplorerFile(AppState& state) {
    MainWindowPort& w = *state.window;
    const QString name = w.explorerEntryName(w.firstSelectedExplorerEntry());
    const QString folder = w.explorerFolder();
    if (extensionPart(name).toLower() == QStringLiteral("nex"))
        launchNexFile(state, folder, name);
    else
        openWithAssociation(state, folder, name);
}

void dispatchExplorer(AppState& state, ControlEventType type) {
    state.window->setPathComboText(state.window->explorerFolder());
    if (type == ControlEventType::DoubleClick)
        launchExplorerFile(state);
}

void dispatchFilterFocus(AppState& state, ControlEventType type) {
    if (type == ControlEventType::FocusGained)
        state.window->bindEnterToMenu(FilterEnterMenuNumber);
    else if (type == ControlEventType::FocusLost)
        state.window->unbindEnter();
}

// F2 would rename through the image tool, which cannot rename yet: the key does nothing.
void dispatchImageList(AppState& state, ControlEventType type) {
    switch (type) {
    case ControlEventType::DoubleClick:
        openImageRow(state);
        break;
    case ControlEventType::OpenKey:
        openOrViewImageRow(state);
        break;
    case ControlEventType::UpKey:
        goUpImageFolder(state);
        break;
    case ControlEventType::RefreshKey:
        refreshImageListing(state);
        break;
    case ControlEventType::DeleteKey:
        deleteSelection(state);
        break;
    default:
        break;
    }
}

void dispatchControl(AppState& state, const UiEvent& event) {
    const ControlEventType type = event.eventType;
    switch (event.control) {
    case ControlId::PcPathCombo:
        if (type == ControlEventType::FolderChosen)
            state.window->setExplorerText(state.window->pathComboText());
        break;
    case ControlId::SelectImageButton:
        selectDiskImage(state);
        state.window->logLine(QStringLiteral("Selected Disk Image : ") + state.imagePath);
        break;
    case ControlId::FilterField:
        dispatchFilterFocus(state, type);
        break;
    case ControlId::PcExplorer:
        dispatchExplorer(state, type);
        break;
    case ControlId::ImageList:
        dispatchImageList(state, type);
        break;
    case ControlId::ConfigButton:
        editSettings(state);
        break;
    case ControlId::CopyToImageButton:
        copySelectionIn(state);
        break;
    case ControlId::CopyToPcButton:
        copyEntryToPc(state);
        break;
    case ControlId::DeleteFilesButton:
        deleteSelection(state);
        break;
    case ControlId::NewFolderButton:
        if (currentImageFreeForWriting(state))
            createImageFolder(state);
        break;
    case ControlId::LaunchButton:
        // A second emulator on the same card would write the same FAT as the first.
        if (currentImageFreeForWriting(state))
            launchNextZXOS(state);
        break;
    case ControlId::DeployButton:
        deployProject(state);
        break;
    case ControlId::LaunchCustomButton:
        launchCustom(state);
        break;
    default:
        break;
    }
}

void dispatchDrop(AppState& state, const UiEvent& event) {
    if (event.control == ControlId::ImageList) {
        if (!event.droppedPaths.isEmpty() && currentImageFreeForWriting(state))
            putDroppedFiles(state, event.droppedPaths);
    } else if (event.control == ControlId::PcExplorer)
        getSelectedEntries(state);
}

} // namespace

bool handleEvent(AppState& state, const UiEvent& event) {
    switch (event.eventKind) {
    case UiEventKind::CloseRequested:
        return false;
    case UiEventKind::Resized:
        state.window->layoutOnResize();
        break;
    case UiEventKind::MenuEvent:
        dispatchMenu(state, event.menuNumber);
        break;
    case UiEventKind::ControlEvent:
        if (event.eventType == ControlEventType::DragStart &&
            (event.control == ControlId::ImageList || event.control == ControlId::PcExplorer))
            startListDrag(state, event.control);
        dispatchControl(state, event);
        break;
    case UiEventKind::FilesDropped:
        dispatchDrop(state, event);
        break;
    case UiEventKind::Other:
        break;
    }
    return true;
}

// The explorer stays in its folder and lists only the files whose names contain the filter
// text; the folder never carries a pattern, so a second filter replaces the first.
void applyExplorerFilter(AppState& state) {
    const QString filter = state.window->filterText();
    const QString folder = state.window->explorerFolder();
    state.window->setExplorerText(folder + u'*' + filter + u'*');
}

} // namespace corvel
