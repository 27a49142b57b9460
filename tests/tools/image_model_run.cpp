// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_model_run.h"

#include "fat_oracle.h"
#include "fat_test_image.h"
#include "imagetool_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace corvel::test {

namespace fs = std::filesystem;

namespace {

// Once the root holds this many children, pickFolder stops offering the root for new entries as
// long as another folder exists to take them.
constexpr std::size_t kRootLimit = 10; // the fixed root folder of FAT12/16 is small

// Splits text at newline characters; a trailing newline adds no empty last line, and empty text
// gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The lines only one of two tree descriptions holds, contents shortened to their size.
std::string treeDifference(const std::vector<std::string>& seen,
                           const std::vector<std::string>& expected) {
    // A line such as "name=abc" becomes "name (3 bytes)", the size being everything after the
    // first '='; a line without '=' is kept whole.
    const auto shortened = [](const std::string& line) {
        const auto equals = line.find('=');
        return equals == std::string::npos
                   ? line
                   : line.substr(0, equals) + " (" + std::to_string(line.size() - equals - 1) +
                         " bytes)";
    };
    std::string out;
    // std::binary_search needs both vectors sorted, so callers must pass sorted lists; a line held
    // twice on one side and once on the other is not reported.
    for (const auto& line : seen) {
        if (!std::binary_search(expected.begin(), expected.end(), line)) {
            out += "  only in the image: " + shortened(line) + "\n";
        }
    }
    for (const auto& line : expected) {
        if (!std::binary_search(seen.begin(), seen.end(), line)) {
            out += "  only in the model: " + shortened(line) + "\n";
        }
    }
    return out;
}

} // namespace

// The seed fixes every random choice, so a failing run can be replayed from the same seed on a
// copy of the same image.
ModelRun::ModelRun(fs::path image, fs::path scratch, std::uint64_t seed)
    : m_image(std::move(image)), m_scratch(std::move(scratch)), m_random(seed) {
    m_root.folder = true;
    // Content is kept to a quarter of the volume, so that no put fails for want of space.
    const FatLayout layout = readLayout(m_image);
    // The product is taken in 64 bits; for example 4000 clusters of 2048 bytes give 8,192,000
    // bytes and a budget of 2,048,000.
    m_budget = std::uint64_t{layout.clusterCount()} * layout.clusterBytes() / 4;
}

// Prepends the tool's path, runs it and appends the quoted arguments and exit code to the log.
// Success means exit 0. An expected refusal needs an exit code above zero and "Error" somewhere in
// stdout or stderr. Anything else records a non-fatal test failure with both streams and returns
// false.
bool ModelRun::expectTool(const std::vector<std::string>& args, bool succeed) {
    std::vector<std::string> full = {IMAGETOOL_PATH};
    full.insert(full.end(), args.begin(), args.end());
    const RunResult result = runProgram(full);
    for (const auto& arg : args) {
        m_log << " '" << arg << "'";
    }
    m_log << " -> " << result.exitCode << "\n";
    const bool reported = (result.out + result.err).find("Error") != std::string::npos;
    if (succeed ? result.exitCode == 0 : result.exitCode > 0 && reported) {
        return true;
    }
    ADD_FAILURE() << "expected " << (succeed ? "success" : "one Error and a non-zero exit")
                  << ", got exit " << result.exitCode << "\nstdout: " << result.out
                  << "\nstderr: " << result.err;
    return false;
}

std::string ModelRun::content() {
    // Kind 0 gives an empty file, kinds 1–8 a small one of at least 1 byte, 9–15 one of at least
    // 600 bytes, and the rest one of at least 5000 bytes, so empty, small, medium and
    // multi-cluster contents all occur.
    const std::size_t kind = m_random.below(20);
    const std::size_t size = kind == 0   ? 0
                             : kind < 9  ? 1 + m_random.below(600)
                             : kind < 16 ? 600 + m_random.below(5000)
                                         : 5000 + m_random.below(40000);
    return m_random.bytes(size);
}

fs::path ModelRun::stage(const std::string& name, const std::string& bytes) {
    // Each staging gets its own numbered subfolder from the shared m_staged counter, so the PC
    // file can carry the exact image name without meeting an earlier staging of the same name.
    const fs::path file = m_scratch / std::to_string(++m_staged) / name;
    writeFile(file, bytes);
    EXPECT_TRUE(fs::exists(file)) << "could not stage " << file;
    return file;
}

// Returns the path of a random folder in the model. The root is dropped only for new entries, only
// when it is at the limit, and only if another folder remains; otherwise it can still be chosen.
ModelRun::Path ModelRun::pickFolder(bool forNewEntry) {
    auto folders = folderPaths(m_root);
    if (forNewEntry && m_root.children.size() >= kRootLimit && folders.size() > 1) {
        folders.erase(folders.begin()); // the root comes first
    }
    return folders[m_random.below(folders.size())];
}

// Draws names until the folder has no child by that name according to child().
std::string ModelRun::freshName(const ModelNode& folder, bool allowLong) {
    for (;;) {
        std::string name = randomName(m_random, allowLong);
        if (folder.child(name) == nullptr) {
            return name;
        }
    }
}

// The model gains the node only after the tool succeeded, so a failed put leaves the model as it
// was. Entries placed in the root are drawn with allowLong false.
bool ModelRun::putFile() {
    const Path folder = pickFolder(true);
    ModelNode& parent = *resolve(m_root, folder);
    // The aggregate holds the name, the folder flag, the content, the spellingOpen flag and the
    // children, in that order.
    ModelNode file{freshName(parent, !folder.empty()), false, content(), false, {}};
    Path target = folder;
    target.push_back(file.name);
    m_log << "put file";
    if (!expectTool({"put", m_image, stage(file.name, file.content), imagePath(target)}, true)) {
        return false;
    }
    parent.children.push_back(std::move(file));
    return true;
}

// With no file in the model, this falls back to a put. The target is sometimes addressed by a case
// twin of its name. The model keeps its old name but marks the spelling open, because the image
// decides which spelling stays; checkFolder later adopts the listed one.
bool ModelRun::overwrite() {
    const auto files = filePaths(m_root);
    if (files.empty()) {
        return putFile();
    }
    Path target = files[m_random.below(files.size())];
    ModelNode& file = *resolve(m_root, target);
    const std::string spelling = m_random.chance(30) ? caseTwin(file.name, m_random) : file.name;
    target.back() = spelling;
    const std::string bytes = content();
    m_log << "overwrite";
    if (!expectTool({"put", m_image, stage(spelling, bytes), imagePath(target)}, true)) {
        return false;
    }
    file.content = bytes;
    // Once open, the flag stays set until checkFolder settles it.
    file.spellingOpen = file.spellingOpen || spelling != file.name;
    return true;
}

// Sometimes this asks for a case twin of an existing subfolder. That mkdir must still succeed, and
// the model gains nothing because the folder already exists.
bool ModelRun::makeFolder() {
    Path folder = pickFolder(true);
    ModelNode& parent = *resolve(m_root, folder);
    std::vector<const ModelNode*> existing;
    for (const auto& child : parent.children) {
        if (child.folder) {
            existing.push_back(&child);
        }
    }
    const bool again = !existing.empty() && m_random.chance(15);
    const std::string name =
        again ? caseTwin(existing[m_random.below(existing.size())]->name, m_random)
              : freshName(parent, !folder.empty());
    folder.push_back(name);
    m_log << (again ? "mkdir existing" : "mkdir");
    if (!expectTool({"mkdir", m_image, imagePath(folder)}, true)) {
        return false;
    }
    if (!again) {
        parent.children.push_back(ModelNode{name, true, {}, false, {}});
    }
    return true;
}

// Writes 1 to 5 files at depth 0 and 1 to 3 deeper, mirroring each into `into`. A file may reuse
// an existing file's name, exactly or as a case twin, so that the put replaces it. At depth 0 it
// may add one subfolder, built at depth 1, which never recurses further.
void ModelRun::buildPcTree(const fs::path& pc, ModelNode& into, int depth) {
    fs::create_directories(pc);
    const std::size_t files = 1 + m_random.below(depth == 0 ? 5 : 3);
    std::vector<std::string> written; // folded names already in the PC folder
    for (std::size_t i = 0; i < files; ++i) {
        std::string name = freshName(into, true);
        bool replacing = false;
        for (const auto& child : into.children) {
            // A model file whose folded name was already written in this PC folder is skipped, so
            // two PC files never fold to one name.
            const bool taken =
                std::find(written.begin(), written.end(), foldCase(child.name)) != written.end();
            if (!child.folder && !taken && m_random.chance(30)) {
                name = m_random.chance(50) ? caseTwin(child.name, m_random) : child.name;
                replacing = true;
                break;
            }
        }
        const std::string bytes = content();
        writeFile(pc / name, bytes);
        EXPECT_TRUE(fs::exists(pc / name)) << "could not stage " << pc / name;
        written.push_back(foldCase(name));
        // The old node is looked up by the spelling just written. If it is found, its content is
        // replaced and its spelling opened when the spelling differs; otherwise the file becomes a
        // new node.
        if (ModelNode* old = replacing ? into.child(name) : nullptr) {
            old->spellingOpen = old->spellingOpen || old->name != name;
            old->content = bytes;
        } else {
            into.children.push_back(ModelNode{name, false, bytes, false, {}});
        }
    }
    if (depth == 0 && m_random.chance(50)) {
        ModelNode sub{freshName(into, true), true, {}, false, {}};
        buildPcTree(pc / sub.name, sub, depth + 1);
        into.children.push_back(std::move(sub));
    }
}

// Every folder child may become the merge target, and the last one picked wins. buildPcTree works
// on a copy, and the model is replaced only after the tool succeeds, so a failed put leaves the
// model untouched.
bool ModelRun::putTree() {
    Path target = pickFolder(true);
    ModelNode& parent = *resolve(m_root, target);
    ModelNode* merged = nullptr;
    for (auto& child : parent.children) {
        if (child.folder && m_random.chance(25)) {
            merged = &child;
        }
    }
    ModelNode fresh{freshName(parent, !target.empty()), true, {}, false, {}};
    ModelNode expected = merged != nullptr ? *merged : fresh;
    // The PC folder is always named "tree"; the image name comes from the target path instead.
    const fs::path pc = m_scratch / std::to_string(++m_staged) / "tree";
    buildPcTree(pc, expected, 0);
    target.push_back(expected.name);
    m_log << (merged != nullptr ? "put tree into existing" : "put tree");
    // Into an existing folder only the source's contents merge ("tree/"); without the slash
    // it would arrive as a folder of its own inside.
    const std::string source = pc.string() + (merged != nullptr ? "/" : "");
    if (!expectTool({"put", m_image, source, imagePath(target)}, true)) {
        return false;
    }
    if (merged != nullptr) {
        *merged = std::move(expected);
    } else {
        parent.children.push_back(std::move(expected));
    }
    return true;
}

// With no file in the model, this does nothing and reports success. The image is sometimes
// addressed by a case twin, while the model is pruned by the stored name.
bool ModelRun::removeFile() {
    const auto files = filePaths(m_root);
    if (files.empty()) {
        return true;
    }
    Path target = files[m_random.below(files.size())];
    // The parent and the stored name are taken before the last path element may be respelled.
    const Path parent(target.begin(), target.end() - 1);
    const std::string name = target.back();
    if (m_random.chance(20)) {
        target.back() = caseTwin(name, m_random);
    }
    m_log << "rm file";
    if (!expectTool({"rm", m_image, imagePath(target)}, true)) {
        return false;
    }
    resolve(m_root, parent)->removeChild(name);
    return true;
}

// folders[0] is the root, so fewer than two entries means no subfolder exists and one is made
// instead. The index 1 + below(size - 1) never picks the root.
bool ModelRun::removeTree() {
    const auto folders = folderPaths(m_root);
    if (folders.size() < 2) {
        return makeFolder();
    }
    const Path target = folders[1 + m_random.below(folders.size() - 1)];
    const Path parent(target.begin(), target.end() - 1);
    m_log << "rm tree";
    if (!expectTool({"rm", m_image, imagePath(target)}, true)) {
        return false;
    }
    resolve(m_root, parent)->removeChild(target.back());
    return true;
}

namespace {

// True if this node or any node below it still has an undecided spelling.
bool hasOpenSpelling(const ModelNode& node) {
    return node.spellingOpen || std::any_of(node.children.begin(), node.children.end(),
                                            [](const ModelNode& c) { return hasOpenSpelling(c); });
}

} // namespace

// A folder is tried only when one besides the root exists. Sources whose subtree has an open
// spelling are skipped, since their expected names are not yet known. Only the target's parent is
// created, so the tool makes the file or folder itself.
bool ModelRun::getBack() {
    const auto files = filePaths(m_root);
    const auto folders = folderPaths(m_root);
    const bool folder = folders.size() > 1 && m_random.chance(40);
    if (!folder && files.empty()) {
        return true;
    }
    const Path source = folder ? folders[1 + m_random.below(folders.size() - 1)]
                               : files[m_random.below(files.size())];
    const ModelNode& node = *resolve(m_root, source);
    if (hasOpenSpelling(node)) {
        return true;
    }
    const fs::path target = m_scratch / std::to_string(++m_staged) / node.name;
    fs::create_directories(target.parent_path());
    m_log << "get";
    if (!expectTool({"get", m_image, imagePath(source), target.string()}, true)) {
        return false;
    }
    if (folder) {
        EXPECT_TRUE(fs::is_directory(target)) << imagePath(source);
        // If no directory arrived, an empty list is compared instead of describing a missing path,
        // which still reports the mismatch.
        EXPECT_EQ(fs::is_directory(target) ? describeTree(target) : std::vector<std::string>(),
                  expectedTree(node));
    } else {
        EXPECT_TRUE(readFile(target) == node.content) << "bytes of " << imagePath(source);
    }
    // HasFailure covers the whole test, so a failure from an earlier step also makes this return
    // false.
    return !testing::Test::HasFailure();
}

// Requests the tool must refuse without changing anything.
bool ModelRun::refused() {
    // One of four refusals is chosen: a name with one forbidden character, a put under a folder
    // that does not exist, an rm of a missing entry, and an mkdir over an existing file.
    // pickFolder gets false because nothing will be added.
    static const std::string kForbidden = "*:<>?\\|\"";
    const Path folder = pickFolder(false);
    const ModelNode& parent = *resolve(m_root, folder);
    std::string name = freshName(parent, false);
    // The position ranges over name.size() + 1 slots; for "ABC" the character can land before A or
    // after C.
    name.insert(m_random.below(name.size() + 1), 1, kForbidden[m_random.below(kForbidden.size())]);
    Path target = folder;
    const auto files = filePaths(m_root);
    m_log << "refused";
    switch (m_random.below(4)) {
    case 0:
        target.push_back(name);
        return expectTool({"put", m_image, stage("forbidden", "x"), imagePath(target)}, false);
    case 1:
        target.push_back(freshName(parent, false));
        target.push_back("x.txt");
        return expectTool({"put", m_image, stage("x.txt", "x"), imagePath(target)}, false);
    case 2:
        target.push_back(freshName(parent, false));
        return expectTool({"rm", m_image, imagePath(target)}, false);
    default:
        // With no file to collide with, the mkdir case runs no tool and counts as passed.
        if (files.empty()) {
            return true;
        }
        return expectTool({"mkdir", m_image, imagePath(files[m_random.below(files.size())])},
                          false);
    }
}

// Of 100 picks, 24 put a file, 14 overwrite, 16 make a folder, 8 put a tree, 12 remove a file, 6
// remove a tree, 10 get back and 10 expect a refusal. Once content exceeds the budget, which is
// measured before the pick, the put cases turn into removals.
bool ModelRun::step(std::size_t index) {
    m_log << "#" << index << " ";
    const bool full = m_root.contentBytes() > m_budget;
    const std::size_t pick = m_random.below(100);
    if (pick < 24) {
        return full ? removeFile() : putFile();
    }
    if (pick < 38) {
        return overwrite();
    }
    if (pick < 54) {
        return makeFolder();
    }
    if (pick < 62) {
        return full ? removeTree() : putTree();
    }
    if (pick < 74) {
        return removeFile();
    }
    if (pick < 80) {
        return removeTree();
    }
    if (pick < 90) {
        return getBack();
    }
    return refused();
}

// Each ls line is split after its first tab; a line without a tab is taken whole. Open spellings
// are settled from the listing before the comparison, so expectedListing sees the name the image
// kept. Sorting makes the comparison ignore listing order.
bool ModelRun::checkFolder(const Path& folder) {
    const RunResult listed =
        runProgram({IMAGETOOL_PATH, "ls", m_image.string(), imagePath(folder)});
    ModelNode& node = *resolve(m_root, folder);
    std::vector<std::string> actual = lines(listed.out);
    for (auto& child : node.children) {
        for (const auto& line : actual) {
            const std::string name = line.substr(line.find('\t') + 1);
            if (child.spellingOpen && foldCase(name) == foldCase(child.name)) {
                child.name = name;
                child.spellingOpen = false;
            }
        }
    }
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(actual, expectedListing(node)) << "ls of " << imagePath(folder);
    return !testing::Test::HasFailure();
}

// Folders are listed first and the check stops at the first failing one. This also settles open
// spellings before expectedTree builds the mtools view. fsck.fat, the tool's own check and an
// mtools copy-out follow.
bool ModelRun::check() {
    for (const auto& folder : folderPaths(m_root)) {
        if (!checkFolder(folder)) {
            return false;
        }
    }
    const FsckVerdict fsck = checkWithFsck(m_image);
    EXPECT_TRUE(fsck.clean) << fsck.report;
    // The tool's own check must find the image it made sound as well.
    const RunResult checked = runProgram({IMAGETOOL_PATH, "check", m_image.string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    // The shared counter keeps each check's copy-out folder distinct; it is removed afterwards.
    const fs::path copied = m_scratch / ("mtools" + std::to_string(++m_staged));
    const std::string failure = copyOutWithMtools(m_image, "", copied);
    EXPECT_EQ(failure, "");
    // Exact, letter case included: other readers apply the lower-case flags of a short entry
    // to ASCII letters only (mtools reads a flagged "ßü" as "ßÜ"), so such names must carry a
    // long name.
    const auto seen = describeTree(copied);
    const auto expected = expectedTree(m_root, mtoolsSpelling);
    EXPECT_TRUE(seen == expected) << "the tree as mtools reads it differs:\n"
                                  << treeDifference(seen, expected);
    fs::remove_all(copied);
    return !testing::Test::HasFailure();
}

} // namespace corvel::test
