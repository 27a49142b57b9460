// SPDX-License-Identifier: GPL-3.0-or-later
#include "download.h"

#include "endpoints.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <limits>
#include <mutex>
#include <QStringList>

namespace corvel {

namespace {

// The worker's stack. A TLS handshake with certificate checks (OpenSSL, run by the HTTPS tests
// under AddressSanitizer) fits in it.
constexpr std::size_t kStackBytes = 64 * 1024;
constexpr long kConnectTimeoutMs = 30000;
constexpr long kReceiveBufferBytes = 256 * 1024;

// The HTTP client library starts its TLS engine when it is set up, which costs a start-up that
// never downloads anything; it is set up on the GUI thread before the first transfer or probe
// instead, before any worker could touch it. It is left to the end of the process to release.
void ensureClientReady() {
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::atomic<long> g_stallSeconds{TransferLimits{}.stallSeconds};
std::atomic<long> g_probeMilliseconds{TransferLimits{}.probeMilliseconds};

// The file scheme is allowed for the configured local tool address alone, and never for a
// redirect: a server cannot send the engine to read files of this machine.
void applyCommonOptions(CURL* curl, const std::string& url, bool localFile) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, localFile ? "file" : "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

size_t appendHeader(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// What the client's failure means to a caller. The error buffer holds the client's own words,
// which name the host or the file; its short text for the code stands in when it is empty.
Error clientError(CURL* curl, CURLcode code, const char* detail) {
    const QString said =
        QString::fromLocal8Bit(detail[0] != '\0' ? detail : curl_easy_strerror(code));
    switch (code) {
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        const QString answer = QStringLiteral("the server answered ") + QString::number(status);
        const bool gone = status == 404 || status == 410;
        return makeError(gone ? ErrorKind::NotFound : ErrorKind::Network, answer);
    }
    case CURLE_FILE_COULDNT_READ_FILE:
        return makeError(ErrorKind::NotFound, said);
    case CURLE_OPERATION_TIMEDOUT:
        return makeError(ErrorKind::TimedOut, said);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return makeError(ErrorKind::Invalid, said);
    default:
        return makeError(ErrorKind::Network, said);
    }
}

struct BodySink {
    std::FILE* file;
    std::atomic<qint64>* bytes;
    int writeErrno = 0;
};

// A short write hands curl a smaller count, which makes it stop with a write error.
size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    const size_t written = std::fwrite(data, 1, size * count, sink->file);
    if (written < size * count)
        sink->writeErrno = errno != 0 ? errno : EIO;
    sink->bytes->fetch_add(static_cast<qint64>(written), std::memory_order_relaxed);
    return written;
}

Status runTransfer(const DownloadTransfer& transfer, bool localFile, std::FILE* file,
                   std::atomic<qint64>& bytes) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return makeError(ErrorKind::NotStarted, QStringLiteral("the HTTP client cannot be set up"));
    BodySink sink{file, &bytes};
    char detail[CURL_ERROR_SIZE] = {};
    applyCommonOptions(curl, transfer.urlBytes, localFile);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 0L);
    // A server that stops sending ends the transfer instead of holding it for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_stallSeconds.load());
    // An error page is never stored as the file it stands in for.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(curl);
    Status result = succeeded();
    if (code == CURLE_WRITE_ERROR && sink.writeErrno != 0)
        result = makeError(ErrorKind::Io, transfer.targetPath +
                                              QStringLiteral(" could not be written: ") +
                                              systemError(sink.writeErrno));
    else if (code != CURLE_OK)
        result = clientError(curl, code, detail);
    curl_easy_cleanup(curl);
    return result;
}

// The transfer into an open part file, its close, and the rename onto the target.
Status fetchInto(const DownloadTransfer& transfer, bool localFile, std::FILE* file,
                 std::atomic<qint64>& bytes) {
    Status result = runTransfer(transfer, localFile, file, bytes);
    if (std::fclose(file) != 0 && result.ok())
        result = makeError(ErrorKind::Io, transfer.targetPath +
                                              QStringLiteral(" could not be written: ") +
                                              systemError(errno));
    if (result.ok() && std::rename(transfer.partBytes.c_str(), transfer.targetBytes.c_str()) != 0)
        result = makeError(ErrorKind::Io, transfer.targetPath +
                                              QStringLiteral(" cannot replace what is there: ") +
                                              systemError(errno));
    return result;
}

// Runs on the worker thread. The body goes to a name beside the target and is renamed onto it
// only when complete, so an interrupted transfer never leaves a truncated file under the name
// the next check looks for; a failure removes the target name as well.
void downloadBody(DownloadTransfer* transfer, bool localFile) {
    std::FILE* file = std::fopen(transfer->partBytes.c_str(), "wb");
    Status result = file != nullptr
                        ? fetchInto(*transfer, localFile, file, transfer->bytes)
                        : makeError(ErrorKind::Io, transfer->targetPath +
                                                       QStringLiteral(" cannot be created: ") +
                                                       systemError(errno));
    if (!result.ok()) {
        std::remove(transfer->partBytes.c_str());
        std::remove(transfer->targetBytes.c_str());
    }
    transfer->outcome = std::move(result);
    transfer->ended.store(true, std::memory_order_release);
}

} // namespace

std::size_t downloadStackBytes() {
    return kStackBytes;
}

void setTransferLimits(const TransferLimits& limits) {
    g_stallSeconds.store(limits.stallSeconds);
    g_probeMilliseconds.store(limits.probeMilliseconds);
}

namespace {

// The header lines of a HEAD request; the time limit is one of the ways it can fail.
Result<std::string> requestHeaders(const std::string& address, bool localFile) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return makeError(ErrorKind::NotStarted, QStringLiteral("the HTTP client cannot be set up"));
    std::string text;
    char detail[CURL_ERROR_SIZE] = {};
    applyCommonOptions(curl, address, localFile);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, g_probeMilliseconds.load());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &text);
    const CURLcode code = curl_easy_perform(curl);
    Result<std::string> result =
        code == CURLE_OK ? Result<std::string>(std::move(text)) : clientError(curl, code, detail);
    curl_easy_cleanup(curl);
    return result;
}

Result<QString> fromHeaderBytes(const Result<std::string>& text) {
    if (!text.ok())
        return text.error();
    return QString::fromLocal8Bit(text->data(), static_cast<qsizetype>(text->size()));
}

} // namespace

Result<QString> fetchHeaderText(const QString& url) {
    ensureClientReady();
    return fromHeaderBytes(
        requestHeaders(url.toLocal8Bit().toStdString(), isConfiguredFileAddress(url)));
}

Result<std::unique_ptr<HeaderProbe>> startHeaderProbe(const QString& url) {
    ensureClientReady();
    auto probe = std::make_unique<HeaderProbe>();
    probe->urlBytes = url.toLocal8Bit().toStdString();
    HeaderProbe* raw = probe.get();
    // Worked out here on the GUI thread: the worker touches only the probe.
    const bool localFile = isConfiguredFileAddress(url);
    const auto body = [raw, localFile] {
        raw->headers = requestHeaders(raw->urlBytes, localFile);
        raw->done.store(true, std::memory_order_release);
    };
    if (!probe->worker.start(body, downloadStackBytes()))
        return makeError(ErrorKind::NotStarted, QStringLiteral("no thread for the request"));
    return probe;
}

Result<QString> headerText(const HeaderProbe& probe) {
    return fromHeaderBytes(probe.headers);
}

// Field by field at line feeds: the first field naming the length decides, even when it
// belongs to a redirect; the value is the second blank-separated word, read as a decimal.
qint64 contentLengthFromHeaders(const QString& headerText) {
    const QStringList fields = headerText.split(u'\n');
    for (const QString& field : fields) {
        if (field.contains(QStringLiteral("Content-Length:"))) {
            const QString word = field.section(u' ', 1, 1);
            qsizetype i = 0;
            while (i < word.size() && (word[i] == u' ' || word[i] == u'\t'))
                ++i;
            qint64 value = 0;
            for (; i < word.size() && word[i].isDigit() && word[i].unicode() < 128; ++i) {
                if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
                    break;
                value = value * 10 + (word[i].unicode() - u'0');
            }
            return value;
        }
        if (field.isEmpty())
            return 0;
    }
    return 0;
}

qint64 probeContentLength(const QString& url) {
    const Result<QString> headers = fetchHeaderText(url);
    return headers.ok() ? contentLengthFromHeaders(*headers) : 0;
}

Result<std::unique_ptr<DownloadTransfer>> startDownload(const QString& url,
                                                        const QString& targetPath) {
    if (url.isEmpty() || targetPath.isEmpty())
        return makeError(ErrorKind::Invalid, QStringLiteral("no address or no file to fetch to"));
    ensureClientReady();
    auto transfer = std::make_unique<DownloadTransfer>();
    transfer->targetPath = targetPath;
    transfer->urlBytes = url.toLocal8Bit().toStdString();
    transfer->targetBytes = targetPath.toLocal8Bit().toStdString();
    transfer->partBytes = transfer->targetBytes + ".part";
    DownloadTransfer* raw = transfer.get();
    const bool localFile = isConfiguredFileAddress(url);
    if (!transfer->worker.start([raw, localFile] { downloadBody(raw, localFile); },
                                downloadStackBytes()))
        return makeError(ErrorKind::NotStarted, QStringLiteral("no thread for the download"));
    return transfer;
}

qint64 downloadProgress(const DownloadTransfer& transfer) {
    return transfer.bytes.load(std::memory_order_relaxed);
}

std::optional<Status> downloadOutcome(const DownloadTransfer& transfer) {
    if (!transfer.ended.load(std::memory_order_acquire))
        return std::nullopt;
    return transfer.outcome;
}

void finishDownload(std::unique_ptr<DownloadTransfer>& transfer) {
    transfer.reset();
}

} // namespace corvel
