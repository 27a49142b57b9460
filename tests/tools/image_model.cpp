// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_model.h"

#include <algorithm>

namespace corvel::test {

namespace {

// The lead byte gives the count of continuation bytes, each adding 6 bits: "é" (C3 A9) gives (0xC3
// & 0x1F) << 6 | 0x29 = 0xE9. A sequence cut short by the end of the string keeps the bits read so
// far.
std::u32string decode(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            code = (code << 6) |
                   (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The inverse of decode, picking 1 to 4 bytes from the code point's range.
std::string encode(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each upper-case letter here has its lower case exactly 0x20 above it; × (0xD7) and the
// unassigned 0x3A2 break the ranges and are left out.
bool isUpper(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
           (c >= 0x391 && c <= 0x3A9 && c != 0x3A2);
}

// Mirrors isUpper, leaving out ÷ (0xF7) and final sigma (0x3C2), which have no upper case 0x20
// below.
bool isLower(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
           (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2);
}

// Letters, blanks, quotes, shell syntax and characters of several scripts; none of them is
// one FAT refuses, and no two fold to each other except the case pairs.
const std::vector<std::string>& alphabet() {
    // Multi-character pieces such as "$(" count as one draw.
    static const std::vector<std::string> pieces = {
        "a", "b", "Q", "z", "K", "0", "7", " ", "'", "$(", ")",  "`",  ";",  "&", "-", ".",
        "_", "[", "]", "+", ",", "=", "~", "#", "%", "@",  "!",  "{",  "}",  "^", "é", "É",
        "ü", "Ü", "ñ", "Ø", "ß", "α", "Λ", "ω", "Ω", "日", "本", "語", "中", "😀", "🎮", "🚀"};
    return pieces;
}

// For example, "  a. " becomes "a".
std::string tidy(std::string name) {
    // Blanks and dots at the end, and blanks at the start, are not kept by FAT systems.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
        name.pop_back();
    }
    const std::size_t start = name.find_first_not_of(' ');
    name = start == std::string::npos ? std::string() : name.substr(start);
    // Trailing dots are already stripped, so a name made only of blanks and dots ends up empty
    // here and becomes "x".
    return name.empty() || name == "." || name == ".." ? "x" + name : name;
}

} // namespace

std::uint64_t SeededRandom::next() {
    // The splitmix64 step: a fixed odd increment then xor-shift and multiply mixing, so output
    // depends only on the seed and the number of calls.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string SeededRandom::bytes(std::size_t count) {
    std::string out(count, '\0');
    // Each 64-bit word gives 8 bytes, low byte first; a count of 10 uses two words and drops the
    // last 6 bytes of the second.
    for (std::size_t i = 0; i < count; i += 8) {
        const std::uint64_t word = next();
        for (std::size_t k = 0; k < 8 && i + k < count; ++k) {
            out[i + k] = static_cast<char>(word >> (8 * k));
        }
    }
    return out;
}

std::string foldCase(const std::string& utf8) {
    std::u32string text = decode(utf8);
    for (char32_t& c : text) {
        if (isUpper(c)) {
            // Lower-case letters and other characters pass through unchanged, so equal keys mean
            // names FAT treats as the same.
            c += 0x20;
        }
    }
    return encode(text);
}

std::string caseTwin(const std::string& utf8, SeededRandom& random) {
    std::u32string text = decode(utf8);
    bool changed = false;
    for (char32_t& c : text) {
        // chance() is evaluated first on every character, so each character consumes one draw and
        // the sequence stays reproducible. Until a letter has changed, every letter is swapped;
        // after that each has a 60% chance.
        if (random.chance(60) || !changed) {
            if (isUpper(c)) {
                c += 0x20;
                changed = true;
            } else if (isLower(c) && c != 0xDF) {
                c -= 0x20;
                changed = true;
            }
        }
    }
    return encode(text);
}

std::size_t utf16Length(const std::string& utf8) {
    std::size_t units = 0;
    for (const char32_t c : decode(utf8)) {
        // Code points from 0x10000 up need a surrogate pair: "😀a" counts 3 units.
        units += c >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string randomName(SeededRandom& random, bool allowLong) {
    // Styles 0 to 2 (30% of draws) give plain fixed patterns, and the other 70% are built from the
    // alphabet.
    const std::size_t style = random.below(10);
    if (style == 0) {
        return "GAME" + std::to_string(random.below(1000)) + ".BAS";
    }
    if (style == 1) {
        return "prog" + std::to_string(random.below(1000)) + ".nex";
    }
    if (style == 2) {
        return "sprite_frame_" + std::to_string(1000 + random.below(9000)) + ".nxi";
    }
    std::string name = random.chance(15) ? "-" : "";
    const std::size_t pieces =
        allowLong && random.chance(10) ? 60 + random.below(100) : 1 + random.below(14);
    for (std::size_t i = 0; i < pieces; ++i) {
        name += alphabet()[random.below(alphabet().size())];
    }
    name = tidy(name);
    // At most 255 UTF-16 units for FAT, and 255 bytes for the PC file it is staged in.
    while (utf16Length(name) > 255 || name.size() > 255) {
        // Drops one code point at a time and tidies again, since the cut may expose trailing
        // blanks or dots.
        name = tidy(encode(decode(name).substr(0, decode(name).size() - 1)));
    }
    return name;
}

// Matches case-insensitively and returns the first child whose folded name equals the folded
// wanted name.
ModelNode* ModelNode::child(const std::string& wanted) {
    const std::string key = foldCase(wanted);
    for (auto& node : children) {
        if (foldCase(node.name) == key) {
            return &node;
        }
    }
    return nullptr;
}

const ModelNode* ModelNode::child(const std::string& wanted) const {
    // Delegates to the non-const lookup, which only reads the children.
    return const_cast<ModelNode*>(this)->child(wanted);
}

// Removes only the first case-insensitive match.
bool ModelNode::removeChild(const std::string& wanted) {
    const std::string key = foldCase(wanted);
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&](const ModelNode& n) { return foldCase(n.name) == key; });
    if (found == children.end()) {
        return false;
    }
    children.erase(found);
    return true;
}

// Sums the content sizes of this node and every descendant.
std::size_t ModelNode::contentBytes() const {
    std::size_t total = content.size();
    for (const auto& node : children) {
        total += node.contentBytes();
    }
    return total;
}

// An empty path gives the root itself.
ModelNode* resolve(ModelNode& root, const std::vector<std::string>& path) {
    ModelNode* node = &root;
    for (const auto& part : path) {
        node = node->child(part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

namespace {

// Pre-order: a node is recorded under its own path when its folder flag equals `folders`, then its
// children follow in stored order.
void collect(const ModelNode& node, std::vector<std::string>& path, bool folders,
             std::vector<std::vector<std::string>>& out) {
    if (node.folder == folders) {
        out.push_back(path);
    }
    for (const auto& child : node.children) {
        path.push_back(child.name);
        collect(child, path, folders, out);
        path.pop_back();
    }
}

// A folder yields "prefix/name/" and then its own children under that prefix, while a file yields
// "prefix/name=content"; for example "a/" and "a/b=hi".
void describe(const ModelNode& node, const std::string& prefix,
              const std::function<std::string(const std::string&)>& spelling,
              std::vector<std::string>& out) {
    for (const auto& child : node.children) {
        const std::string name = spelling(child.name);
        if (child.folder) {
            out.push_back(prefix + name + "/");
            describe(child, prefix + name + "/", spelling, out);
        } else {
            out.push_back(prefix + name + "=" + child.content);
        }
    }
}

} // namespace

std::vector<std::vector<std::string>> folderPaths(const ModelNode& root) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> path;
    collect(root, path, true, out);
    return out;
}

std::vector<std::vector<std::string>> filePaths(const ModelNode& root) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> path;
    collect(root, path, false, out);
    return out;
}

// {"a", "b"} gives "/a/b"; an empty path gives "".
std::string imagePath(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& part : path) {
        out += "/" + part;
    }
    return out;
}

std::vector<std::string> expectedListing(const ModelNode& folder) {
    std::vector<std::string> lines;
    for (const auto& child : folder.children) {
        // Folders show "[DIR]" and files their byte size, each followed by a tab and the name;
        // sorting makes the result independent of insertion order.
        lines.push_back(
            (child.folder ? std::string("[DIR]") : std::to_string(child.content.size())) + "\t" +
            child.name);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string mtoolsSpelling(const std::string& utf8) {
    std::u32string text;
    for (const char32_t c : decode(utf8)) {
        // Each supplementary-plane code point becomes two underscores, one per surrogate half.
        text += c >= 0x10000 ? std::u32string(U"__") : std::u32string(1, c);
    }
    return encode(text);
}

std::vector<std::string>
expectedTree(const ModelNode& folder,
             const std::function<std::string(const std::string&)>& spelling) {
    std::vector<std::string> lines;
    describe(folder, "", spelling, lines);
    // Sorted, so a tree read back in any order can be compared directly.
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace corvel::test
