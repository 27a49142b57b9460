// SPDX-License-Identifier: GPL-3.0-or-later
#include "path_combo.h"

#include "platform/files.h"

#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QLineEdit>

namespace corvel {

PathCombo::PathCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    addItems(platform::mountedVolumeFolders());
    setCurrentIndex(-1);
    lineEdit()->clear();
    // The combo would take a typed text that matches a volume as a pick of it, on Enter and on
    // focus loss alike ("/tm" completed inline to a mount point). Only a pick from the list is
    // one; what was typed is judged here.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    // Enter reaches the line edit from the combo, which has the focus, or from the completion
    // list; either way the line edit reports it.
    connect(lineEdit(), &QLineEdit::returnPressed, this, &PathCombo::enterTyped);
    connect(lineEdit(), &QLineEdit::textEdited, this, &PathCombo::lookUpTypedFolder);
    connect(this, &QComboBox::activated, this, [this](int index) {
        m_shown = itemText(index);
        Q_EMIT folderChosen();
    });
}

QString PathCombo::text() const {
    return m_shown;
}

void PathCombo::selectVolumeOf(const QString& folder) {
    const QSignalBlocker blocker(this);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemText(i);
        if (folder.startsWith(root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    setCurrentIndex(best);
}

void PathCombo::setText(const QString& folder) {
    m_shown = folder;
    selectVolumeOf(folder);
    lineEdit()->setText(folder);
}

void PathCombo::enterTyped() {
    const QString typed = lineEdit()->text();
    if (!typed.isEmpty() && QFileInfo(typed).isDir()) {
        setText(platform::asFolderPath(QFileInfo(typed).absoluteFilePath()));
        Q_EMIT folderChosen();
    } else {
        lineEdit()->setText(m_shown);
    }
}

// The completion model watches the file system from a thread of its own; it is made when the
// box first gets the focus, so start-up does not pay for it. It replaces the combo's own
// completer, which only knows the volumes.
void PathCombo::ensureCompleter() {
    QCompleter* old = lineEdit()->completer();
    if (old != nullptr && qobject_cast<QFileSystemModel*>(old->model()) != nullptr)
        return;
    auto* model = new QFileSystemModel(this);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setRootPath(QString());
    auto* completer = new QCompleter(model, this);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    lineEdit()->setCompleter(completer); // deletes the combo's own
}

// The completion model learns a folder's contents only when the folder is looked up in it; a
// path typed or pasted faster than the model reads the folders on the way can leave the last
// one looking empty, so nothing is offered. Looking the typed folder up makes the model read
// it, and the completion list follows once it has.
void PathCombo::lookUpTypedFolder(const QString& typed) {
    const QCompleter* completer = lineEdit()->completer();
    auto* model =
        completer != nullptr ? qobject_cast<QFileSystemModel*>(completer->model()) : nullptr;
    const qsizetype slash = typed.lastIndexOf(u'/');
    if (model == nullptr || slash < 0)
        return;
    const QModelIndex folder = model->index(slash == 0 ? QStringLiteral("/") : typed.left(slash));
    if (folder.isValid() && model->canFetchMore(folder))
        model->fetchMore(folder);
}

void PathCombo::focusInEvent(QFocusEvent* event) {
    ensureCompleter();
    QComboBox::focusInEvent(event);
}

// Leaving the box drops what was typed and never opens it; the completion list taking the
// focus for a moment is not leaving.
void PathCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        lineEdit()->setText(m_shown);
}

} // namespace corvel
