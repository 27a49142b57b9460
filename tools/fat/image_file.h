#pragma once

#include "outcome.h"
#include "unique_fd.h"

#include <cstdint>
#include <span>
#include <string>

namespace corvel::imagetool {

// The image file, opened once per command. Images come from anywhere, so every read is
// checked against the file's end, and every write to the image goes through write(), the
// one place that counts them (see CORVEL_IMAGETOOL_STOP_AFTER_WRITES in --help).
class ImageFile final {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Refuses at once anything that is not a regular file or a block device, so that a
    // FIFO or a terminal given as the image can never block the tool.
    static Outcome<ImageFile> open(const std::string& path, Access access);

    const std::string& path() const { return m_path; }
    std::uint64_t size() const { return m_size; }

    // False unless every byte asked for lies inside the file and was read.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes);

private:
    ImageFile(UniqueFd fd, std::string path, std::uint64_t size);

    UniqueFd m_fd;
    std::string m_path;
    std::uint64_t m_size = 0;
};

} // namespace corvel::imagetool
