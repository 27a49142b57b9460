// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"

namespace corvel {

// F9 and the "Deploy" button: carries out the deploy file found in the PC explorer's folder or
// the nearest of its parents. After the checks "Launch" makes, the changed files are copied
// into the image, the boot file installed, and the emulator started on the project's program
// (or NextZXOS booted) on that image. A deploy file with errors copies nothing.
void deployProject(AppState& state);

} // namespace corvel
