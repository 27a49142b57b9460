// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"
#include "unique_fd.h"

#include <cstdint>
#include <span>
#include <string>

namespace corvel::imagetool {

// The image file or block device, opened once per command: the one seam every byte of the
// image passes through. Images come from anywhere, so every read is checked against the
// file's end; every write is counted (see CORVEL_IMAGETOOL_STOP_AFTER_WRITES in --help); and
// barrier() is where the tool waits for what it wrote to reach the medium before writing
// what depends on it.
class ImageFile final {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Refuses at once anything that is not a regular file or a block device, so that a
    // FIFO or a terminal given as the image can never block the tool. Readers share the
    // image; a writer has it to itself, and a run that finds it taken waits a while.
    static Outcome<ImageFile> open(const std::string& path, Access access);

    ImageFile(ImageFile&& other) noexcept = default;
    ImageFile& operator=(ImageFile&& other) noexcept = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    // What is still unsynced goes to the medium when the command ends.
    ~ImageFile();

    const std::string& path() const { return m_path; }
    std::uint64_t size() const { return m_size; }

    // False unless every byte asked for lies inside the file and was read.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Returns once every earlier write is on the medium (nothing to do when nothing was
    // written since the last barrier). False when the medium reports a failure.
    bool barrier();

private:
    ImageFile(UniqueFd fd, std::string path, std::uint64_t size);

    UniqueFd m_fd;
    std::string m_path;
    std::uint64_t m_size = 0;
    bool m_unsynced = false;
};

} // namespace corvel::imagetool
