#include "download.h"

#include "endpoints.h"

#include <cstdio>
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

struct BodySink {
    std::FILE* file;
    std::atomic<qint64>* bytes;
};

// A short write hands curl a smaller count, which makes it stop with a write error.
size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    const size_t written = std::fwrite(data, 1, size * count, sink->file);
    sink->bytes->fetch_add(static_cast<qint64>(written), std::memory_order_relaxed);
    return written;
}

bool runTransfer(const std::string& url, bool localFile, std::FILE* file,
                 std::atomic<qint64>& bytes) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return false;
    BodySink sink{file, &bytes};
    applyCommonOptions(curl, url, localFile);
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
    curl_easy_cleanup(curl);
    return code == CURLE_OK;
}

// Runs on the worker thread. The body goes to a name beside the target and is renamed onto it
// only when complete, so an interrupted transfer never leaves a truncated file under the name
// the next check looks for; a failure removes the target name as well.
void downloadBody(DownloadTransfer* transfer, bool localFile) {
    bool ok = false;
    if (std::FILE* file = std::fopen(transfer->partBytes.c_str(), "wb")) {
        ok = runTransfer(transfer->urlBytes, localFile, file, transfer->bytes);
        ok = std::fclose(file) == 0 && ok;
        ok = ok && std::rename(transfer->partBytes.c_str(), transfer->targetBytes.c_str()) == 0;
        if (!ok) {
            std::remove(transfer->partBytes.c_str());
            std::remove(transfer->targetBytes.c_str());
        }
    }
    transfer->state.store(ok ? Succeeded : Failed, std::memory_order_release);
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

// The header lines of a HEAD request, or "" when the client reports an error (the time limit
// included).
std::string requestHeaders(const std::string& address, bool localFile) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return {};
    std::string text;
    applyCommonOptions(curl, address, localFile);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, g_probeMilliseconds.load());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &text);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code == CURLE_OK ? text : std::string();
}

QString fromHeaderBytes(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString fetchHeaderText(const QString& url) {
    ensureClientReady();
    return fromHeaderBytes(
        requestHeaders(url.toLocal8Bit().toStdString(), isConfiguredFileAddress(url)));
}

std::unique_ptr<HeaderProbe> startHeaderProbe(const QString& url) {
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
        return nullptr;
    return probe;
}

QString headerText(const HeaderProbe& probe) {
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
    return contentLengthFromHeaders(fetchHeaderText(url));
}

std::unique_ptr<DownloadTransfer> startDownload(const QString& url, const QString& targetPath) {
    if (url.isEmpty() || targetPath.isEmpty())
        return nullptr;
    ensureClientReady();
    auto transfer = std::make_unique<DownloadTransfer>();
    transfer->url = url;
    transfer->targetPath = targetPath;
    transfer->urlBytes = url.toLocal8Bit().toStdString();
    transfer->targetBytes = targetPath.toLocal8Bit().toStdString();
    transfer->partBytes = transfer->targetBytes + ".part";
    DownloadTransfer* raw = transfer.get();
    const bool localFile = isConfiguredFileAddress(url);
    if (!transfer->worker.start([raw, localFile] { downloadBody(raw, localFile); },
                                downloadStackBytes()))
        return nullptr;
    return transfer;
}

qint64 downloadProgress(const DownloadTransfer& transfer) {
    const int state = transfer.state.load(std::memory_order_acquire);
    if (state != Running)
        return state;
    return transfer.bytes.load(std::memory_order_relaxed);
}

void finishDownload(std::unique_ptr<DownloadTransfer>& transfer) {
    transfer.reset();
}

} // namespace corvel
