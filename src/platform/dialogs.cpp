#include "dialogs.h"

#include "choice_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTreeView>

namespace corvel::platform {

Dialogs& dialogs() {
    static Dialogs instance;
    return instance;
}

bool Dialogs::takeScripted(DialogKind kind, const QString& title, const QString& text,
                           DialogAnswer& answer) {
    m_shown.push_back({kind, title, text});
    if (!m_answers.empty()) {
        answer = std::move(m_answers.front());
        m_answers.pop_front();
        return true;
    }
    if (m_scripted) {
        answer = DialogAnswer{};
        return true;
    }
    return false;
}

static QWidget* ownerOr(QWidget* owner) {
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
void Dialogs::messageBox(const QString& caption, const QString& text) {
    DialogAnswer answer;
    if (takeScripted(DialogKind::Message, caption, text, answer))
        return;
    QWidget* owner = ownerOr(m_owner);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, owner);
    prepareDialog(&box, owner);
    box.exec();
}

bool Dialogs::askYesNo(const QString& title, const QString& text) {
    DialogAnswer answer;
    if (takeScripted(DialogKind::YesNo, title, text, answer))
        return answer.yes;
    QWidget* owner = ownerOr(m_owner);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    prepareDialog(&box, owner);
    return box.exec() == QMessageBox::Yes;
}

QString Dialogs::inputText(const QString& title, const QString& prompt,
                           const QString& defaultText) {
    DialogAnswer answer;
    if (takeScripted(DialogKind::TextInput, title, prompt, answer))
        return answer.text;
    QWidget* owner = ownerOr(m_owner);
    QInputDialog input(owner);
    input.setWindowTitle(title);
    input.setLabelText(prompt);
    input.setTextValue(defaultText);
    prepareDialog(&input, owner);
    return input.exec() == QDialog::Accepted ? input.textValue() : QString();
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

QString Dialogs::openFileName(const QString& title, const QString& filters,
                              const QString& initialPath) {
    DialogAnswer answer;
    if (takeScripted(DialogKind::OpenFile, title, initialPath, answer))
        return answer.text;
    QWidget* owner = ownerOr(m_owner);
    QFileDialog requester(owner, title, initialPath, toQtFilter(filters));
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
    if (requester.exec() != QDialog::Accepted || requester.selectedFiles().isEmpty())
        return QString();
    return requester.selectedFiles().constFirst();
}

int Dialogs::chooseFromList(const ChoiceRequest& request, std::vector<ChoiceRow>& rows) {
    if (rows.empty())
        return choice::Cancelled;
    DialogAnswer answer;
    if (!takeScripted(DialogKind::Choice, request.title, request.text, answer))
        return runChoiceDialog(request, rows, {});
    if (!answer.action)
        return choice::Cancelled;
    return runChoiceDialog(request, rows, answer.action);
}

} // namespace corvel::platform
