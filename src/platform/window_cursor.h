// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace corvel::platform {

// The pointer shape a window shows over its own surface; with None it sets no shape of its own.
enum class WindowCursor { None, Wait };

} // namespace corvel::platform
