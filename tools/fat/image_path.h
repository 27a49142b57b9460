// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvel::imagetool {

// A path inside the image. Callers write "", "/", "x.bas" or "/GAMES/x.bas"; all mean a
// path from the root, so leading, doubled and trailing slashes carry no meaning.
class ImagePath final {
public:
    static Outcome<ImagePath> parse(std::string_view text);

    const std::vector<std::string>& components() const { return m_components; }
    bool isRoot() const { return m_components.empty(); }
    const std::string& name() const { return m_components.back(); }
    ImagePath parent() const;
    ImagePath child(const std::string& name) const;
    std::string display() const;

private:
    std::vector<std::string> m_components;
};

} // namespace corvel::imagetool
