// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/image_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::imagetool {

namespace {

constexpr int kStoppedExitCode = 70;

// The interrupted-write tests end the process right after the K-th write to the image,
// which is what a crash or a pulled cable at that moment leaves behind.
long writesBeforeStop() {
    static const long limit = [] {
        const char* text = std::getenv("CORVEL_IMAGETOOL_STOP_AFTER_WRITES");
        if (text == nullptr) {
            return 0L;
        }
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        return (end != text && *end == '\0' && value >= 1) ? value : 0L;
    }();
    return limit;
}

long g_writesDone = 0;

// Long enough for another run's put of a few files to finish; a front end or a script that
// waits longer than this is better told why.
constexpr int kLockWaitMilliseconds = 10'000;
constexpr int kLockPollMilliseconds = 20;

bool lockImage(int fd, ImageFile::Access access) {
    const int kind = access == ImageFile::Access::ReadWrite ? LOCK_EX : LOCK_SH;
    for (int waited = 0;; waited += kLockPollMilliseconds) {
        if (::flock(fd, kind | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return true; // a file system without locks: nothing to coordinate with
        }
        if (waited >= kLockWaitMilliseconds) {
            return false;
        }
        const timespec pause{0, kLockPollMilliseconds * 1'000'000L};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

ImageFile::ImageFile(UniqueFd fd, std::string path, std::uint64_t size)
    : m_fd(std::move(fd)), m_path(std::move(path)), m_size(size) {}

Outcome<ImageFile> ImageFile::open(const std::string& path, Access access) {
    using Result = Outcome<ImageFile>;
    const int mode = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
    // O_NONBLOCK only for the open itself: opening a FIFO would otherwise wait for a writer.
    UniqueFd fd(::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        return Result::failure("cannot open image " + path + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        return Result::failure(path + " is not a disk image (neither a file nor a block device)");
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return Result::failure("cannot use image " + path);
    }
    if (!lockImage(fd.get(), access)) {
        return Result::failure(path + ": image in use by another process");
    }
    const off_t end = S_ISREG(info.st_mode) ? info.st_size : ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0) {
        return Result::failure("cannot find the size of " + path);
    }
    return Result::success(ImageFile(std::move(fd), path, static_cast<std::uint64_t>(end)));
}

bool ImageFile::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset > m_size || out.size() > m_size - offset) {
        return false;
    }
    return transferAll(out.size(), [&](std::size_t done) {
        return ::pread(m_fd.get(), out.data() + done, out.size() - done,
                       static_cast<off_t>(offset + done));
    });
}

bool ImageFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const bool written = transferAll(bytes.size(), [&](std::size_t done) {
        return ::pwrite(m_fd.get(), bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(offset + done));
    });
    if (!written) {
        return false;
    }
    if (offset + bytes.size() > m_size) {
        m_size = offset + bytes.size();
    }
    m_unsynced = true;
    const long limit = writesBeforeStop();
    if (limit != 0 && ++g_writesDone >= limit) {
        ::_exit(kStoppedExitCode);
    }
    return true;
}

ImageFile::~ImageFile() {
    barrier();
}

bool ImageFile::barrier() {
    if (!m_unsynced || !m_fd.valid()) {
        return true;
    }
    m_unsynced = false;
    while (::fdatasync(m_fd.get()) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace corvel::imagetool
