// SPDX-License-Identifier: GPL-3.0-or-later
#include "choices.h"

#include "choice_request.h"
#include "platform/dialogs.h"

namespace corvel {

namespace {

ChoicePresenter& presenter() {
    static ChoicePresenter installed;
    return installed;
}

// Without a window layer there is no dialog to show: that is the "no window" outcome.
int showChoice(const ChoiceRequest& request, std::vector<ChoiceRow>& rows) {
    if (rows.empty())
        return choice::Cancelled;
    platform::DialogAnswer answer;
    const bool scripted = platform::dialogs().takeScripted(platform::DialogKind::Choice,
                                                           request.title, request.text, answer);
    if (scripted && !answer.action)
        return choice::Cancelled;
    if (!presenter())
        return choice::NotCreated;
    return presenter()(request, rows, scripted ? answer.action : std::function<int()>());
}

} // namespace

void setChoicePresenter(ChoicePresenter shown) {
    presenter() = std::move(shown);
}

void clearChoices(std::vector<ChoiceItem>& list) {
    list.clear();
}

ChoiceItem& addChoice(std::vector<ChoiceItem>& list, const QString& text, int value, int image,
                      int disabled) {
    return list.emplace_back(ChoiceItem{text, value, image, disabled});
}

int chooseFromList(const QString& title, const QString& text, std::vector<ChoiceItem>& list,
                   int flags, int defaultRow, QWidget* parent, int width, int height) {
    std::vector<ChoiceRow> rows;
    rows.reserve(list.size());
    for (const ChoiceItem& item : list)
        rows.push_back({item.text, item.value, item.image, item.disabled != 0});
    const ChoiceRequest request{title, text, flags, defaultRow, parent, width, height};
    const int result = showChoice(request, rows);
    // Only an accepted multiple choice rewrites the values, but a failed accept attempt
    // rewrites them too before the dialog is cancelled, so they are always copied back.
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].value = rows[i].value;
    return result;
}

} // namespace corvel
