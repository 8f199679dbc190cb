// The status callback only records a completion and sets an event; every WinHTTP call is
// made by the waiting thread. What a step still under way after an abort may touch (the
// read buffer, the body being sent) lives in a Progress that the request handle owns
// until WinHTTP reports it closing.
#include "platform/win32/winhttp_hop.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "base/header_block.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr DWORD kWaitSliceMs = 50;
constexpr DWORD kReadPiece = 64 * 1024;
// The request option naming the host to resolve (not in MinGW's headers yet).
constexpr DWORD kOptionResolutionHostname = 165;
constexpr DWORD kIgnoreAllCertificateErrors =
    SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
    SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;

struct Progress {
    Progress() = default;
    ~Progress() { CloseHandle(event); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void release() {
        if (owners.fetch_sub(1) == 1) {
            delete this;
        }
    }
    void close_request() {
        if (HINTERNET handle = request.exchange(nullptr)) {
            WinHttpCloseHandle(handle);
        }
    }
    void complete(DWORD status, DWORD error_code, DWORD byte_count) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            completion = status;
            error = error_code;
            length = byte_count;
        }
        SetEvent(event);
    }

    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> owners{1};
    std::atomic<HINTERNET> request{nullptr};
    std::atomic<bool> connected{false};
    std::atomic<bool> certificate_refused{false};
    std::atomic<DWORD> response_bytes{0};  // of the answer's head, as they arrive
    std::shared_ptr<const ExtraTrust> trust;
    std::wstring certificate_host;
    std::vector<char> buffer = std::vector<char>(kReadPiece);
    Bytes body;
    std::mutex mutex;
    DWORD completion = 0;  // the last step's WINHTTP_CALLBACK_STATUS_*, 0 while under way
    DWORD error = 0;
    DWORD length = 0;
};

bool server_certificate_trusted(HINTERNET request, const Progress& progress) {
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = sizeof certificate;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
        certificate == nullptr) {
        return false;
    }
    const bool trusted = progress.trust->vouches_for(certificate, progress.certificate_host);
    CertFreeCertificateContext(certificate);
    return trusted;
}

// The bytes a header block arrived as. A WinHTTP that widened each byte gives characters
// below 256 only; one that read the block in the ANSI code page (Wine) gets it back there.
Text header_bytes(const std::wstring& wide) {
    if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 256; })) {
        return Text(wide.begin(), wide.end());
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    Text bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

void add_header(HINTERNET request, const std::wstring& line, bool replace) {
    WinHttpAddRequestHeaders(
        request, line.c_str(), static_cast<DWORD>(line.size()),
        WINHTTP_ADDREQ_FLAG_ADD | (replace ? WINHTTP_ADDREQ_FLAG_REPLACE : 0u));
}

// Headers exactly as given, and the user agent unless one of them names another.
void add_headers(HINTERNET request, const WireRequest& wire, const HopTarget& target) {
    bool has_agent = false;
    for (const auto& [name, value] : wire.headers) {
        const bool agent = equal_ignoring_case(name, "User-Agent");
        has_agent = has_agent || agent;
        // WinHTTP writes these itself: the caller's take their place.
        const bool replaces = agent || equal_ignoring_case(name, "Host");
        add_header(request, protocol_text_to_wide(name + ": " + value), replaces);
    }
    if (!has_agent && !wire.user_agent.empty()) {
        add_header(request, protocol_text_to_wide("User-Agent: " + wire.user_agent), true);
    }
    if (!target.host_header.empty()) {
        add_header(request, L"Host: " + target.host_header, true);
    }
}

void set_options(HINTERNET request, const WireRequest& wire, const HopTarget& target) {
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    DWORD no_cookies = WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_cookies, sizeof no_cookies);
    DWORD no_logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &no_logon, sizeof no_logon);
    // The portable half caps the block itself; WinHTTP's own cap is 64 KB.
    DWORD header_cap = static_cast<DWORD>(kHttpMaxHeaderBytes);
    WinHttpSetOption(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &header_cap,
                     sizeof header_cap);
    const HttpTimeouts& t = wire.timeouts;
    // 0 waits without end: the watch bounds the phases and the exchange as wholes.
    WinHttpSetTimeouts(request, std::max(0, t.resolve), t.connect > 0 ? t.connect : 60000,
                       std::max(0, t.send), std::max(0, t.receive));
    DWORD ignored = wire.ignore_certificate_errors ? kIgnoreAllCertificateErrors
                    : target.trust != nullptr      ? SECURITY_FLAG_IGNORE_UNKNOWN_CA
                                                   : 0;
    if (target.https && ignored != 0) {
        WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &ignored, sizeof ignored);
    }
    // Basic, as the Linux build sends it; WinHTTP answers the proxy's challenge with it.
    if (target.proxied && !wire.proxy_user.empty()) {
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                              protocol_text_to_wide(wire.proxy_user).c_str(),
                              protocol_text_to_wide(wire.proxy_password).c_str(), nullptr);
    }
}

// The schemes of http_transport.h are WinHTTP's own values.
bool set_server_credentials(HINTERNET request, const WireRequest& wire) {
    const int scheme = wire.server_scheme;
    const DWORD winhttp_scheme =
        scheme == kHttpAuthNtlm || scheme == kHttpAuthDigest || scheme == kHttpAuthNegotiate
            ? static_cast<DWORD>(scheme)
            : WINHTTP_AUTH_SCHEME_BASIC;
    return !wire.server_user.empty() &&
           WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, winhttp_scheme,
                                 protocol_text_to_wide(wire.server_user).c_str(),
                                 protocol_text_to_wide(wire.server_password).c_str(), nullptr);
}

class Hop {
  public:
    Hop(HINTERNET handle, Progress* progress, const WireRequest& wire, TransferWatch& watch,
        WireResult& result)
        : handle_(handle), progress_(progress), wire_(wire), watch_(watch), result_(result) {}
    ~Hop() {
        progress_->close_request();
        progress_->release();
    }
    Hop(const Hop&) = delete;
    Hop& operator=(const Hop&) = delete;

    bool send_and_receive();
    bool collect_headers(WireCollector& collector, Text& headers);
    void read_body(WireCollector& collector, const Text& headers);

  private:
    bool await(DWORD& length);
    bool failed(BOOL call) {
        if (!call) {
            result_.error = winhttp_error(GetLastError());
        }
        return !call;
    }

    HINTERNET handle_;
    Progress* progress_;
    const WireRequest& wire_;
    TransferWatch& watch_;
    WireResult& result_;
    bool sent_ = false;
};

// Waits for the step under way. False when it did not complete: it failed, the
// certificate was refused, or the transfer was aborted or timed out (the result says
// which).
bool Hop::await(DWORD& length) {
    for (;;) {
        WaitForSingleObject(progress_->event, kWaitSliceMs);
        if (progress_->certificate_refused) {
            result_.error = HttpError::secure_failure;
            return false;
        }
        DWORD completion = 0;
        {
            std::lock_guard<std::mutex> lock(progress_->mutex);
            completion = progress_->completion;
            length = progress_->length;
            if (completion == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
                result_.error = winhttp_error(progress_->error);
            }
            progress_->completion = 0;
        }
        const std::size_t uploaded = sent_ ? progress_->body.size() : 0;
        switch (watch_.check(progress_->connected, uploaded)) {
            case TransferWatch::Verdict::aborted:
                result_.aborted = true;
                return false;
            case TransferWatch::Verdict::timed_out:
                result_.timed_out = true;
                return false;
            case TransferWatch::Verdict::go_on:
                break;
        }
        if (completion != 0) {
            return completion != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR;
        }
    }
}

// Up to the answer's headers: a credentials challenge is answered once for each of
// server and proxy (WinHTTP runs the rounds of the scheme itself).
bool Hop::send_and_receive() {
    bool server_asked = false;
    bool proxy_asked = false;
    DWORD length = 0;
    for (;;) {
        const DWORD size = static_cast<DWORD>(progress_->body.size());
        void* body = size > 0 ? progress_->body.data() : WINHTTP_NO_REQUEST_DATA;
        sent_ = false;
        if (failed(WinHttpSendRequest(handle_, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, size, size,
                                      reinterpret_cast<DWORD_PTR>(progress_))) ||
            !await(length)) {
            return false;
        }
        sent_ = true;
        if (failed(WinHttpReceiveResponse(handle_, nullptr)) || !await(length)) {
            // Not a byte of an answer: the server closed the connection unanswered, as
            // libcurl's "empty reply", which a retry may get past.
            if (result_.error == HttpError::invalid_response && progress_->response_bytes == 0) {
                result_.error = HttpError::connection_error;
            }
            return false;
        }
        DWORD status = 0;
        DWORD status_size = sizeof status;
        WinHttpQueryHeaders(handle_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                            WINHTTP_NO_HEADER_INDEX);
        result_.status = static_cast<int>(status);
        if (status == HTTP_STATUS_DENIED && !server_asked &&
            set_server_credentials(handle_, wire_)) {
            server_asked = true;
        } else if (status == HTTP_STATUS_PROXY_AUTH_REQ && !proxy_asked &&
                   !wire_.proxy_user.empty()) {
            proxy_asked = true;
        } else {
            return true;
        }
    }
}

// The header block line by line, its closing empty line included.
bool Hop::collect_headers(WireCollector& collector, Text& headers) {
    DWORD size = 0;
    WinHttpQueryHeaders(handle_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring block(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(handle_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             block.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        result_.error = HttpError::invalid_response;
        return false;
    }
    block.resize(size / sizeof(wchar_t));
    headers = header_bytes(block);
    for (std::size_t start = 0; start <= headers.size();) {
        const std::size_t end = std::min(headers.find("\r\n", start), headers.size());
        const Text line = headers.substr(start, end - start);
        if (!collector.add_header_line(line)) {
            result_.error = HttpError::other;  // over the cap: the portable half says so
            return false;
        }
        if (line.empty()) {
            break;
        }
        start = end + 2;
    }
    return true;
}

void Hop::read_body(WireCollector& collector, const Text& headers) {
    std::size_t received = 0;
    DWORD length = 0;
    for (;;) {
        // Asking first keeps each read to what has arrived: Wine's WinHttpReadData would
        // otherwise wait on this thread for the whole piece.
        if (failed(WinHttpQueryDataAvailable(handle_, nullptr)) || !await(length) || length == 0) {
            break;
        }
        if (failed(WinHttpReadData(handle_, progress_->buffer.data(), std::min(length, kReadPiece),
                                   nullptr)) ||
            !await(length) || length == 0) {
            break;
        }
        received += length;
        if (!collector.add_body(progress_->buffer.data(), length)) {
            result_.error = HttpError::other;  // the cap: the portable half keeps the part
            return;
        }
    }
    // A connection closed inside the body can end the reads like a whole one.
    const std::optional<Text> declared = header_value(headers, "Content-Length");
    if (result_.error == HttpError::none && !result_.aborted && !result_.timed_out && declared &&
        wire_.verb != "HEAD" && result_.status != 204 && result_.status != 304 &&
        received < std::strtoull(declared->c_str(), nullptr, 10)) {
        result_.error = HttpError::connection_error;
    }
}

}  // namespace

void CALLBACK winhttp_status_callback(HINTERNET handle, DWORD_PTR context, DWORD status,
                                      void* information, DWORD information_length) {
    auto* progress = reinterpret_cast<Progress*>(context);
    if (progress == nullptr) {
        return;
    }
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
            progress->connected = true;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
            // After the handshake, before the request goes out.
            progress->connected = true;
            if (progress->trust != nullptr && !server_certificate_trusted(handle, *progress)) {
                progress->certificate_refused = true;
                progress->close_request();
                SetEvent(progress->event);
            }
            break;
        case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED:
            progress->response_bytes += *static_cast<DWORD*>(information);
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            progress->complete(status, 0, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            progress->complete(status, 0, *static_cast<DWORD*>(information));
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            progress->complete(status, 0, information_length);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            progress->complete(status, static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError, 0);
            break;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            progress->release();
            break;
        default:
            break;
    }
}

HttpError winhttp_error(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return HttpError::name_not_resolved;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return HttpError::cannot_connect;
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return HttpError::connection_error;
        case ERROR_WINHTTP_TIMEOUT:
            return HttpError::timeout;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return HttpError::secure_failure;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
            return HttpError::invalid_response;
        default:
            return HttpError::other;
    }
}

HopEnd run_winhttp_hop(HINTERNET connection, const WireRequest& wire, const HopTarget& target,
                       TransferWatch& watch, WireCollector& collector, WireResult& result) {
    if (wire.sends_body && wire.body->size() > MAXDWORD) {
        result.error = HttpError::other;
        return HopEnd::done;
    }
    HINTERNET handle = WinHttpOpenRequest(
        connection, protocol_text_to_wide(wire.verb).c_str(), target.object.c_str(), nullptr,
        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
        WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
            (target.https ? WINHTTP_FLAG_SECURE : 0u));
    if (handle == nullptr) {
        result.error = winhttp_error(GetLastError());
        return HopEnd::done;
    }
    auto* progress = new Progress;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(progress);
    if (progress->event == nullptr ||
        !WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
        WinHttpCloseHandle(handle);
        delete progress;
        result.error = HttpError::other;
        return HopEnd::done;
    }
    progress->owners = 2;  // the handle lets go when WinHTTP reports it closing
    progress->request = handle;
    progress->trust = target.trust;
    progress->certificate_host = target.certificate_host;
    if (wire.sends_body) {
        progress->body = *wire.body;
    }
    Hop hop(handle, progress, wire, watch, result);

    if (!target.resolve_as.empty()) {
        std::wstring address = target.resolve_as;
        if (!WinHttpSetOption(handle, kOptionResolutionHostname, address.data(),
                              static_cast<DWORD>(address.size()))) {
            return HopEnd::resolution_option_missing;
        }
    }
    set_options(handle, wire, target);
    add_headers(handle, wire, target);
    set_server_credentials(handle, wire);
    Text headers;
    if (hop.send_and_receive() && hop.collect_headers(collector, headers)) {
        hop.read_body(collector, headers);
    }
    return HopEnd::done;
}
