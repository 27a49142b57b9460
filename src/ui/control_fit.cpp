// SPDX-License-Identifier: GPL-3.0-or-later
#include "control_fit.h"

#include "platform/widgets/fonts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>

namespace corvel {

namespace {

QStringList captionsOf(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        return {button->text()};
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return {label->text()};
    QStringList entries;
    if (const auto* box = qobject_cast<const QComboBox*>(control))
        for (int i = 0; i < box->count(); ++i)
            entries << box->itemText(i);
    return entries;
}

// A pixel is kept free beside the text, so a caption never touches a button's bevel.
int captionRoom(QWidget* control) {
    control->ensurePolished();
    const QStyle* style = control->style();
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - 2;
    }
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        // The entry is drawn one pixel in from each side of the edit field.
        const QRect field =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        return field.width() - 2;
    }
    return control->contentsRect().width();
}

} // namespace

// A caption that fits keeps the font it inherits: setting even an equal font would pin it and
// send a font change through the control and its children.
void fitCaption(QWidget* control) {
    const QFont fitted =
        platform::fittedFont(control->font(), captionsOf(control), captionRoom(control));
    if (fitted != control->font())
        control->setFont(fitted);
}

void widenDropDown(QComboBox* box) {
    QAbstractItemView* view = box->view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth());
}

void sizeRowsForFont(QTableView* list) {
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
}

} // namespace corvel
