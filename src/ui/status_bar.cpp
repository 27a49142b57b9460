// SPDX-License-Identifier: GPL-3.0-or-later
#include "status_bar.h"

#include <algorithm>
#include <cstdlib>
#include <QLabel>
#include <QProgressBar>

namespace corvel {

namespace {
// Pixel widths of the three fields, laid out from the left. validField's bound of 3 matches this
// array and m_fields.
constexpr std::array<int, 3> FieldWidths{50, 100, 550};

bool validField(int field) {
    return field >= 0 && field < 3;
}
} // namespace

StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::NoFrame);
    int x = 0;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        auto* label = new QLabel(this);
        // Labels start at x = 0, 50 and 150. Each is 2 pixels narrower than its field and sits 2
        // pixels from the top, which leaves a gap between neighbours.
        label->setGeometry(x, 2, FieldWidths[i] - 2, Height - 3);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Set, so a field drawn without a border still keeps its text off the window's edge.
        label->setIndent(4);
        m_fields[i].label = label;
        x += FieldWidths[i];
    }
}

// Only the frame changes. Text, alignment and progress state stay as they were.
void StatusBar::applyStyle(Field& field, FieldStyle style) {
    switch (style) {
    case FieldStyle::Plain:
        field.label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case FieldStyle::Raised:
        field.label->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    case FieldStyle::Borderless:
        field.label->setFrameStyle(QFrame::NoFrame);
        break;
    }
}

void StatusBar::setText(int field, const QString& text, FieldStyle style, FieldAlign align) {
    if (!validField(field))
        return;
    Field& f = m_fields[static_cast<std::size_t>(field)];
    // Hiding the bar keeps its minimum, maximum and value, so a later setProgress with no range
    // goes on from them.
    if (f.bar != nullptr)
        f.bar->hide();
    applyStyle(f, style);
    const Qt::Alignment h = align == FieldAlign::Centre  ? Qt::AlignHCenter
                            : align == FieldAlign::Right ? Qt::AlignRight
                                                         : Qt::AlignLeft;
    f.label->setAlignment(h | Qt::AlignVCenter);
    f.label->setText(text);
}

// QProgressBar holds int; the range is scaled down when a download runs past what int holds,
// so a file of several gigabytes still fills the bar in proportion.
void StatusBar::drawProgress(Field& f) {
    qint64 min = f.minimum;
    qint64 max = f.maximum;
    // The value is clamped into the range even when the minimum exceeds the maximum. The shift
    // grows until the largest magnitude is at most 0x3fffffff. A 5 GiB maximum of 5368709120 needs
    // a shift of 3, giving a bar range of 0 to 671088640.
    qint64 value = std::clamp(f.value, std::min(min, max), std::max(min, max));
    int shift = 0;
    while (std::max({std::llabs(min), std::llabs(max), std::llabs(value)}) >> shift > 0x3fffffff)
        ++shift;
    f.bar->setRange(static_cast<int>(min >> shift), static_cast<int>(max >> shift));
    f.bar->setValue(static_cast<int>(value >> shift));
}

void StatusBar::setProgress(int field, qint64 value, FieldStyle style,
                            std::optional<qint64> minimum, std::optional<qint64> maximum) {
    if (!validField(field))
        return;
    Field& f = m_fields[static_cast<std::size_t>(field)];
    // The bar is created on first use as a child of the label, covering its contents inset by one
    // pixel, and stays hidden until drawn.
    if (f.bar == nullptr) {
        f.bar = new QProgressBar(f.label);
        f.bar->setTextVisible(false);
        f.bar->setGeometry(f.label->contentsRect().adjusted(1, 1, -1, -1));
        f.bar->hide();
    }
    // Omitted bounds keep the previous ones, 0 to 100 at first.
    f.minimum = minimum.value_or(f.minimum);
    f.maximum = maximum.value_or(f.maximum);
    f.value = value;
    applyStyle(f, style);
    // Placed again on every call, because the frame style just applied can change the label's
    // contents rectangle.
    f.bar->setGeometry(f.label->contentsRect().adjusted(1, 1, -1, -1));
    drawProgress(f);
    if (f.bar->isHidden()) {
        // The label's text is cleared when the bar appears, so no old text is left under it.
        f.label->clear();
        f.bar->show();
    }
}

QString StatusBar::text(int field) const {
    return validField(field) ? m_fields[static_cast<std::size_t>(field)].label->text() : QString();
}

QLabel* StatusBar::label(int field) const {
    return validField(field) ? m_fields[static_cast<std::size_t>(field)].label : nullptr;
}

QProgressBar* StatusBar::progressBar(int field) const {
    return validField(field) ? m_fields[static_cast<std::size_t>(field)].bar : nullptr;
}

qint64 StatusBar::progressValue(int field) const {
    return validField(field) ? m_fields[static_cast<std::size_t>(field)].value : 0;
}
qint64 StatusBar::progressMinimum(int field) const {
    return validField(field) ? m_fields[static_cast<std::size_t>(field)].minimum : 0;
}
qint64 StatusBar::progressMaximum(int field) const {
    return validField(field) ? m_fields[static_cast<std::size_t>(field)].maximum : 0;
}

} // namespace corvel
