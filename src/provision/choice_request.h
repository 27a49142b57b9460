// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <QString>
#include <vector>

class QWidget;

namespace corvel {

// Look and behaviour bits of the choice dialog.
namespace choice {
inline constexpr int ReturnValue = 0x001;
inline constexpr int Multiple = 0x004;
inline constexpr int AllowNone = 0x008;
inline constexpr int Hierarchy = 0x010;
inline constexpr int EdgeButtons = 0x020;
inline constexpr int OnTop = 0x040;
inline constexpr int ListBox = 0x100;
inline constexpr int Tree = 0x200;

inline constexpr int Cancelled = -2;
inline constexpr int NotCreated = -3;
} // namespace choice

// One row as the dialog sees it; `value` is rewritten by an accepted multiple choice.
struct ChoiceRow {
    QString text;
    int value = 0;
    int image = 0;
    bool disabled = false;
};

struct ChoiceRequest {
    QString title;
    QString text;
    int flags = 0;
    int defaultRow = 0;
    QWidget* parent = nullptr;
    int width = 0;
    int height = 0;
};

// Shows the real dialog and returns its outcome; when a script is given it runs inside the
// dialog's own wait, once the dialog is shown. The window layer installs it.
using ChoicePresenter = std::function<int(const ChoiceRequest&, std::vector<ChoiceRow>&,
                                          const std::function<int()>& script)>;
void setChoicePresenter(ChoicePresenter presenter);

} // namespace corvel
