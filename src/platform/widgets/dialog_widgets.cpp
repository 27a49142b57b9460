// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_widgets.h"

#include "requester_run.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTreeView>

namespace corvel::platform {

QWidget* requesterOwner(QWidget* owner) {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return owner;
}

QFont dialogFont() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

void prepareDialog(QWidget* dialog, QWidget* owner, QSize minimum) {
    dialog->setFont(dialogFont());
    dialog->ensurePolished();
    dialog->adjustSize();
    dialog->resize(dialog->size().expandedTo(minimum));
    if (owner == nullptr || !owner->isVisible())
        return;
    const QWidget* window = owner->window();
    QRect placed = dialog->frameGeometry();
    placed.moveCenter(window->frameGeometry().center());
    dialog->move(placed.topLeft());
}

// The owner's small main-window font is not passed on: each requester is built here, given the
// desktop's dialog font and centred on its owner before it shows.
void WidgetDialogPresenter::messageBox(QWidget* owner, const QString& caption,
                                       const QString& text) {
    owner = requesterOwner(owner);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok);
    prepareDialog(&box, owner);
    runRequester(box, owner);
}

bool WidgetDialogPresenter::askYesNo(QWidget* owner, const QString& title, const QString& text) {
    owner = requesterOwner(owner);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    prepareDialog(&box, owner);
    runRequester(box, owner);
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

QString WidgetDialogPresenter::inputText(QWidget* owner, const QString& title,
                                         const QString& prompt, const QString& defaultText) {
    owner = requesterOwner(owner);
    QInputDialog input;
    input.setWindowTitle(title);
    input.setLabelText(prompt);
    input.setTextValue(defaultText);
    prepareDialog(&input, owner);
    return runRequester(input, owner) == QDialog::Accepted ? input.textValue() : QString();
}

// "Label (*.a *.b)|*.a;*.b|All files (*.*)|*.*" becomes Qt's ";;"-separated filter list; the
// pattern half of each pair is what actually filters, so it replaces the label's own list.
QString toQtFilter(const QString& filters) {
    const QStringList parts = filters.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const qsizetype paren = label.indexOf(u'(');
        if (paren >= 0)
            label = label.left(paren).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        if (patterns == QStringLiteral("*.*"))
            patterns = QStringLiteral("*");
        out << label + QStringLiteral(" (") + patterns + u')';
    }
    return out.join(QStringLiteral(";;"));
}

QString WidgetDialogPresenter::openFileName(QWidget* owner, const QString& title,
                                            const QString& filters, const QString& initialPath) {
    owner = requesterOwner(owner);
    QFileDialog requester(nullptr, title, initialPath, toQtFilter(filters));
    requester.setFileMode(QFileDialog::ExistingFile);
    requester.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own requester (where the desktop offers none) cuts sizes, types and times short in
    // columns of a fixed width; they take their contents' width in a requester wide enough.
    if (auto* files = requester.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    prepareDialog(&requester, owner, QSize(760, 460));
    if (runRequester(requester, owner) != QDialog::Accepted || requester.selectedFiles().isEmpty())
        return QString();
    return requester.selectedFiles().constFirst();
}

// A dialog left open would keep its own event loop running and hold a close request back. Qt's
// own modal boxes (a requester's warnings) go first, then the program's requesters.
void WidgetDialogPresenter::dismissOpen() {
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    rejectOpenRequesters();
}

} // namespace corvel::platform
