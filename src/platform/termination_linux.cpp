// SPDX-License-Identifier: GPL-3.0-or-later
#include "termination.h"

#include <csignal>
#include <fcntl.h>
#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

// Written by the signal handler only; set while a watch exists.
volatile std::sig_atomic_t g_wakeFd = -1;
// The SIGTERM disposition in force before the watch, which the destructor puts back.
struct sigaction g_previous {};

// Only write() is used here, since it may be called from a signal handler. The socket is
// non-blocking, so with a full buffer the byte is dropped rather than the handler blocking.
extern "C" void onTerminationSignal(int) {
    const int fd = g_wakeFd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
}

} // namespace

TerminationWatch::TerminationWatch(std::function<void()> onRequest)
    : m_onRequest(std::move(onRequest)) {
    // On failure the descriptors stay -1, no handler is installed and the destructor does nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[1], QSocketNotifier::Read);
    // With the notifier as the context object, the connection ends when the notifier is destroyed.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { handleWake(); });
    // The wake descriptor is set before the handler is installed, so a signal always finds it.
    g_wakeFd = m_fds[0];
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previous);
}

TerminationWatch::~TerminationWatch() {
    if (m_fds[0] < 0)
        return;
    ::sigaction(SIGTERM, &g_previous, nullptr);
    // The handler is restored before the descriptor is cleared and the sockets are closed, so a
    // late signal never writes to a closed descriptor.
    g_wakeFd = -1;
    m_notifier.reset();
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void TerminationWatch::handleWake() {
    char buffer[16];
    // Draining every byte lets several signals that arrive together give one request; on the empty
    // non-blocking socket, read() fails and the loop ends.
    while (::read(m_fds[1], buffer, sizeof buffer) > 0) {
    }
    if (m_onRequest)
        m_onRequest();
}

} // namespace corvel::platform
