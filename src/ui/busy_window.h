// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/main_window_port.h"

#include <QWidget>

class QLabel;

namespace corvel {

// The small "Busy" window shown above everything while a disk image is fetched and unpacked.
// It has no events of its own; a click on its close box is dropped with every other event of
// the waits. Closed when the object goes.
class BusyWindow final : public QWidget, public BusyNote {
    Q_OBJECT
public:
    BusyWindow();
    ~BusyWindow() override;

    void showOnTop();
    void setLabelText(const QString& text) override;
    QLabel* label() const { return m_label; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_label = nullptr;
};

} // namespace corvel
