// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "image_model.h"

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace corvel::test {

// One run of random operations over one image: the tool is run on it, a model of the
// expected tree is kept beside it, and check() compares the two through our listing, fsck.fat
// and mtools.
class ModelRun final {
public:
    ModelRun(std::filesystem::path image, std::filesystem::path scratch, std::uint64_t seed);

    // Runs one operation; false (with a test failure recorded) when the tool misbehaved.
    bool step(std::size_t index);
    // Compares the image with the model through our ls, fsck.fat and mtools.
    bool check();
    std::string log() const { return m_log.str(); }
    void clearLog() { m_log.str(""); }

private:
    using Path = std::vector<std::string>;

    bool expectTool(const std::vector<std::string>& args, bool succeed);
    std::string content();
    std::filesystem::path stage(const std::string& name, const std::string& bytes);
    Path pickFolder(bool forNewEntry);
    std::string freshName(const ModelNode& folder, bool allowLong);

    bool putFile();
    bool overwrite();
    bool makeFolder();
    bool putTree();
    bool removeFile();
    bool removeTree();
    bool getBack();
    bool refused();
    void buildPcTree(const std::filesystem::path& pc, ModelNode& into, int depth);
    bool checkFolder(const Path& folder);

    std::filesystem::path m_image;
    std::filesystem::path m_scratch;
    SeededRandom m_random;
    ModelNode m_root;
    std::uint64_t m_budget = 0;
    std::size_t m_staged = 0;
    std::ostringstream m_log;
};

} // namespace corvel::test
