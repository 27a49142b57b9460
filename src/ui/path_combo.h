// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

namespace corvel {

// The path box above the explorer. Its list holds the mounted volumes; its text is the folder
// the explorer shows. Picking a volume from the list, or Enter on a typed folder that exists,
// reports a folder choice; Enter on a path that does not exist puts the previous text back.
// Typing offers the folders that exist; leaving the box never chooses anything.
class PathCombo final : public QComboBox {
    Q_OBJECT
public:
    explicit PathCombo(QWidget* parent);

    QString text() const;
    // Shows the folder and selects its volume; reports nothing.
    void setText(const QString& folder);

Q_SIGNALS:
    void folderChosen();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ensureCompleter();
    void lookUpTypedFolder(const QString& typed);
    void selectVolumeOf(const QString& folder);
    void enterTyped();

    QString m_shown;
};

} // namespace corvel
