// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"
#include "core/argument_list.h"

namespace corvel {

ArgumentList buildEmulatorOptions(const AppState& state);
// The Launch button's arguments: the options, the boot words and the disk image as the card.
ArgumentList nextZXOSArguments(const AppState& state);
void launchNexFile(AppState& state, const QString& folder, const QString& name);
void openWithAssociation(AppState& state, const QString& folder, const QString& name);
void launchNextZXOS(AppState& state);
void launchCustom(AppState& state);

} // namespace corvel
