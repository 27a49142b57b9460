// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/image_path.h"

#include "fat/fat_names.h"

namespace corvel::imagetool {

// Splits on '/', skipping empty components and ".", so "a//b/" gives a and b. Trailing dots and
// blanks are dropped, and a component made only of them ("..." or " ") fails. Because the loop
// runs while start <= size, the text after the last slash is always visited, even when it is
// empty.
Outcome<ImagePath> ImagePath::parse(std::string_view text) {
    ImagePath path;
    std::size_t start = 0;
    while (start <= text.size()) {
        // find gives npos when no slash is left; min turns that into the end of the text.
        const std::size_t slash = std::min(text.find('/', start), text.size());
        const std::string_view component = text.substr(start, slash - start);
        if (component == "..") {
            return Outcome<ImagePath>::failure("\"..\" is not allowed in an image path");
        }
        const std::string_view name = withoutTrailingDotsAndBlanks(component);
        if (name.empty() && !component.empty() && component != ".") {
            return Outcome<ImagePath>::failure("\"" + std::string(component) +
                                               "\" cannot be used as a name in the image");
        }
        if (!name.empty()) {
            path.m_components.emplace_back(name);
        }
        start = slash + 1;
    }
    return Outcome<ImagePath>::success(std::move(path));
}

ImagePath ImagePath::parent() const {
    // The parent of the root is the root.
    ImagePath result = *this;
    if (!result.m_components.empty()) {
        result.m_components.pop_back();
    }
    return result;
}

ImagePath ImagePath::child(const std::string& name) const {
    ImagePath result = *this;
    result.m_components.push_back(name);
    return result;
}

std::string ImagePath::display() const {
    std::string text;
    for (const auto& component : m_components) {
        text += '/' + component;
    }
    // The root, with no components, displays as "/".
    return text.empty() ? "/" : text;
}

} // namespace corvel::imagetool
