// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.h"

namespace corvel::platform {

Dialogs& dialogs() {
    // A function-local static, made on the first call and kept for the rest of the process.
    static Dialogs instance;
    return instance;
}

bool Dialogs::takeScripted(DialogKind kind, const QString& title, const QString& text,
                           DialogAnswer& answer) {
    // While closing, a question is not recorded, takes no queued answer and is never shown: the
    // default answer (not yes, empty text) comes back at once.
    if (m_closing) {
        answer = DialogAnswer{};
        return true;
    }
    // Recorded before any answer is chosen, so shown() also lists questions answered from the
    // queue.
    m_shown.push_back({kind, title, text});
    // Queued answers are used in order, one per question, even when scripted mode is off.
    if (!m_answers.empty()) {
        answer = std::move(m_answers.front());
        m_answers.pop_front();
        return true;
    }
    // Without a presenter there is no real dialog to show, so the default answer stands in.
    if (m_scripted || m_presenter == nullptr) {
        answer = DialogAnswer{};
        return true;
    }
    // Reaching here means m_presenter is set and the caller shows the real dialog.
    return false;
}

void Dialogs::messageBox(const QString& caption, const QString& text) {
    DialogAnswer answer;
    if (!takeScripted(DialogKind::Message, caption, text, answer))
        m_presenter->messageBox(m_owner, caption, text);
}

bool Dialogs::askYesNo(const QString& title, const QString& text) {
    DialogAnswer answer;
    if (takeScripted(DialogKind::YesNo, title, text, answer))
        return answer.yes;
    return m_presenter->askYesNo(m_owner, title, text);
}

QString Dialogs::inputText(const QString& title, const QString& prompt,
                           const QString& defaultText) {
    DialogAnswer answer;
    if (takeScripted(DialogKind::TextInput, title, prompt, answer))
        return answer.text;
    return m_presenter->inputText(m_owner, title, prompt, defaultText);
}

QString Dialogs::openFileName(const QString& title, const QString& filters,
                              const QString& initialPath) {
    DialogAnswer answer;
    // The initial path is what gets recorded as the question's text; the filters are not recorded.
    if (takeScripted(DialogKind::OpenFile, title, initialPath, answer))
        return answer.text;
    return m_presenter->openFileName(m_owner, title, filters, initialPath);
}

void Dialogs::dismissOpen() {
    if (m_presenter != nullptr)
        m_presenter->dismissOpen();
}

// Marked first: a requester being cancelled may ask again on its way out (the editor's "save
// the changes?"), and that question must be answered at once too.
void Dialogs::cancelForClose() {
    m_closing = true;
    dismissOpen();
}

} // namespace corvel::platform
