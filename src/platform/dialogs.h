// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <QString>
#include <vector>

class QWidget;

namespace corvel::platform {

enum class DialogKind { Message, YesNo, TextInput, OpenFile, Choice };

// What a dialog was asked, kept so tests can check which questions the user saw.
struct DialogRecord {
    DialogKind kind;
    QString title;
    QString text;
};

// A scripted answer: `yes` for Yes/No, `text` for text input and the file requester. `action`,
// when set, runs instead (the choice dialog uses it to tick rows of a real dialog).
struct DialogAnswer {
    bool yes = false;
    QString text;
    std::function<int()> action;
};

// Shows the real requesters. The widget side of the platform installs one when the application
// object is made; without one (no window system) every question is answered "cancel".
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual void messageBox(QWidget* owner, const QString& caption, const QString& text) = 0;
    virtual bool askYesNo(QWidget* owner, const QString& title, const QString& text) = 0;
    virtual QString inputText(QWidget* owner, const QString& title, const QString& prompt,
                              const QString& defaultText) = 0;
    virtual QString openFileName(QWidget* owner, const QString& title, const QString& filters,
                                 const QString& initialPath) = 0;
    // Closes every requester still open, innermost first.
    virtual void dismissOpen() = 0;
};

// Every message box and requester of the program goes through here. The widget side shows real
// modal dialogs; tests queue the next answers, and in scripted mode a question without a queued
// answer is answered "cancel" instead of waiting for a person who is not there. GUI thread only.
class Dialogs final {
public:
    void setOwner(QWidget* owner) { m_owner = owner; }
    QWidget* owner() const { return m_owner; }
    void setPresenter(DialogPresenter* presenter) { m_presenter = presenter; }

    void messageBox(const QString& caption, const QString& text);
    bool askYesNo(const QString& title, const QString& text);
    QString inputText(const QString& title, const QString& prompt, const QString& defaultText);
    // filters uses the "Label (*.a *.b)|*.a;*.b|..." form; returns "" when cancelled.
    QString openFileName(const QString& title, const QString& filters, const QString& initialPath);
    void dismissOpen();

    // The program is closing (its window's close request or the session's): every open
    // requester is cancelled, innermost first, and every later question is answered "cancel"
    // without being shown, so no question holds the close back.
    void cancelForClose();
    bool closing() const { return m_closing; }
    // A new run of the program asks its questions again.
    void resetClosing() { m_closing = false; }

    // For requesters built elsewhere (the choice dialog): records the question; true when a
    // scripted answer stands in for the person, false when the real dialog must be shown.
    bool takeScripted(DialogKind kind, const QString& title, const QString& text,
                      DialogAnswer& answer);

    void setScripted(bool scripted) { m_scripted = scripted; }
    bool scripted() const { return m_scripted; }
    void queueAnswer(DialogAnswer answer) { m_answers.push_back(std::move(answer)); }
    const std::vector<DialogRecord>& shown() const { return m_shown; }
    void clearShown() { m_shown.clear(); }
    std::size_t pendingAnswers() const { return m_answers.size(); }

private:
    QWidget* m_owner = nullptr;
    DialogPresenter* m_presenter = nullptr;
    bool m_scripted = false;
    bool m_closing = false;
    std::deque<DialogAnswer> m_answers;
    std::vector<DialogRecord> m_shown;
};

// The process's one dialog interface.
Dialogs& dialogs();

} // namespace corvel::platform
