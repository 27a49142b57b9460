// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::imagetool {

// A new file written under a temporary name beside its target and renamed onto the target only
// when complete, so a failure part-way never leaves a cut-short file under the real name. The
// temporary file is removed unless commit() succeeds.
class PendingFile final {
public:
    // `pattern` names the temporary file and ends in "XXXXXX", which mkstemp fills in.
    explicit PendingFile(std::string pattern) : m_path(std::move(pattern)) {
        m_fd = UniqueFd(::mkstemp(m_path.data()));
        m_created = m_fd.valid();
    }
    ~PendingFile() {
        if (m_created && !m_committed) {
            ::unlink(m_path.c_str());
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool valid() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }

    // Gives the file the modification time and the permissions any new file would get (mkstemp
    // makes it 0600), closes it, checking the close, and renames it onto `target`.
    Status commit(const std::string& target, std::optional<std::time_t> modified = std::nullopt) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd.get(), 0666 & ~mask);
        if (modified) {
            const struct timespec times[2] = {{0, UTIME_NOW}, {*modified, 0}};
            ::futimens(m_fd.get(), times);
        }
        if (::close(m_fd.release()) != 0 || std::rename(m_path.c_str(), target.c_str()) != 0) {
            return Status::failure("cannot write " + target + ": " + std::strerror(errno));
        }
        m_committed = true;
        return succeeded();
    }

private:
    std::string m_path;
    UniqueFd m_fd;
    bool m_created = false;
    bool m_committed = false;
};

} // namespace corvel::imagetool
