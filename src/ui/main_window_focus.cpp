// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_button.h"
#include "image_list.h"
#include "main_window.h"
#include "path_combo.h"
#include "pc_explorer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace corvel {

// Tab and Shift+Tab walk the controls as the eye reads the window: the image path row, then the
// explorer's box, filter and list, the transfer buttons and the image list, then the log with the
// image's buttons below it, and last the launch row from left to right. Hidden controls (the
// custom launch without a command) are passed over.
QList<QWidget*> MainWindow::tabOrder() const {
    QList<QWidget*> order = {m_imagePathField,  m_selectImageButton, m_pathCombo,
                             m_filterField,     m_pcExplorer,        m_copyToImageButton,
                             m_copyToPcButton,  m_imageList,         m_logView,
                             m_newFolderButton, m_deleteFilesButton, m_launchButton};
    // "Deploy" sits below the transfer buttons.
    order.insert(order.indexOf(m_copyToPcButton) + 1, m_deployButton);
    for (QComboBox* box : m_optionCombos)
        order << box;
    order << m_launchCustomButton << m_configButton;
    return order;
}

void MainWindow::setVisualTabOrder() {
    const QList<QWidget*> order = tabOrder();
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Buttons take the focus from the keyboard too, so the walk reaches every one of them.
    for (QWidget* control : order)
        if (qobject_cast<QPushButton*>(control) != nullptr)
            control->setFocusPolicy(Qt::StrongFocus);
}

} // namespace corvel
