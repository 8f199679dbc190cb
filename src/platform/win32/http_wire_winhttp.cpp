// The HTTP exchange of one hop over WinHTTP in its asynchronous mode, so that the wait
// keeps the windows painted and a stop or the deadline ends it at once (winhttp_hop.h).
// WinHTTP's own redirects, cookies and automatic logon are off: the portable half
// decides redirects and cookies, and no Windows logon leaves unasked.
//
// IPv4 only has no switch in WinHTTP. The name is looked up here (IPv4 addresses only)
// and the request told to resolve to that address, keeping the name for its Host
// header, TLS server name and certificate (a request option of Windows 10 21H1 and
// later). Where the option is missing (older Windows, Wine), plain HTTP goes to the
// dotted address with the original Host header, and HTTPS goes by name, the system
// choosing the address (Wine tries IPv4 first): most HTTPS servers fail a handshake
// without the name.
//
// The extra CAs of SSL_CERT_FILE: WinHTTP trusts the system store only. A server it
// rejects there is asked again with unknown roots tolerated and its chain checked
// against those CAs (extra_trust.h) before the request goes out.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/http_url.h"
#include "platform/http_wire.h"
#include "platform/win32/extra_trust.h"
#include "platform/win32/ipv4_lookup.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/winhttp_hop.h"

namespace {

// Whether this system's WinHTTP lacks the option to resolve to a given address; learnt
// at the first try.
std::atomic<bool> g_resolution_option_missing{false};

class WinHttpConnection : public WireConnection {
  public:
    ~WinHttpConnection() override { close(); }
    bool open(const std::wstring& proxy);
    WireResult exchange(const WireRequest& request, WireCollector& collector) override;

  private:
    void close();
    bool connect(const std::wstring& host, INTERNET_PORT port);

    HINTERNET session_ = nullptr;
    std::wstring session_proxy_;
    HINTERNET connection_ = nullptr;
    std::wstring connected_host_;
    INTERNET_PORT connected_port_ = 0;
};

// Wine takes a proxy for a whole session only, so each proxy has a session of its own.
bool WinHttpConnection::open(const std::wstring& proxy) {
    if (session_ != nullptr && proxy == session_proxy_) {
        return true;
    }
    close();
    session_proxy_ = proxy;
    // The user agent goes with each request as a header, as given.
    session_ = WinHttpOpen(
        L"", proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS,
        WINHTTP_FLAG_ASYNC);
    if (session_ == nullptr || WinHttpSetStatusCallback(session_, winhttp_status_callback,
                                                        WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS,
                                                        0) == WINHTTP_INVALID_STATUS_CALLBACK) {
        close();
        return false;
    }
    // Older systems offer TLS 1.0 only unless asked; TLS 1.3 is unknown to some.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof protocols)) {
        protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    return true;
}

void WinHttpConnection::close() {
    if (connection_ != nullptr) {
        WinHttpCloseHandle(connection_);
        connection_ = nullptr;
    }
    if (session_ != nullptr) {
        WinHttpCloseHandle(session_);
        session_ = nullptr;
    }
}

// Hops to the same host and port share the handle, and so WinHTTP's kept-alive connection.
bool WinHttpConnection::connect(const std::wstring& host, INTERNET_PORT port) {
    if (connection_ != nullptr && host == connected_host_ && port == connected_port_) {
        return true;
    }
    if (connection_ != nullptr) {
        WinHttpCloseHandle(connection_);
    }
    connection_ = WinHttpConnect(session_, host.c_str(), port, 0);
    connected_host_ = host;
    connected_port_ = port;
    return connection_ != nullptr;
}

WireResult WinHttpConnection::exchange(const WireRequest& request, WireCollector& collector) {
    WireResult result;
    HttpUrlParts url;
    // A control character refuses the URL, as libcurl's parser does: WinHTTP would drop a
    // line break and send the rest.
    const bool control = std::any_of(request.url.begin(), request.url.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control) {
        result.error = HttpError::other;
        return result;
    }
    if (!crack_http_url(request.url, url)) {
        result.error = HttpError::invalid_response;
        return result;
    }
    TransferWatch watch(request);
    HopTarget target;
    target.https = url.scheme == kUrlSchemeHttps;
    target.object = protocol_text_to_wide((url.path.empty() ? Text("/") : url.path) +
                                          url.extra.substr(0, url.extra.find('#')));
    // "host:port" for every request, "http=host:port" for plain HTTP only.
    Text proxy = request.proxy;
    if (lower_text(left_text(proxy, 5)) == "http=") {
        proxy = target.https ? Text() : proxy.substr(5);
    }
    target.proxied = !proxy.empty();
    if (!open(protocol_text_to_wide(proxy))) {
        result.error = HttpError::other;
        return result;
    }
    const std::wstring host = protocol_text_to_wide(url.host);
    std::wstring address;
    // Through a proxy the proxy looks the name up.
    if (request.ipv4_only && !target.proxied) {
        switch (look_up_ipv4(host, request.timeouts.resolve, watch, address)) {
            case Ipv4Lookup::found:
                break;
            case Ipv4Lookup::not_found:
                result.error = HttpError::name_not_resolved;
                return result;
            case Ipv4Lookup::aborted:
                result.aborted = true;
                return result;
            case Ipv4Lookup::timed_out:
                result.timed_out = true;
                return result;
        }
    }
    for (;;) {
        std::wstring connect_host = host;
        target.resolve_as.clear();
        target.host_header.clear();
        if (!address.empty() && address != host) {
            if (!g_resolution_option_missing) {
                target.resolve_as = address;
            } else if (!target.https) {
                connect_host = address;
                target.host_header =
                    url.port == 80 ? host : host + L":" + std::to_wstring(url.port);
            }
        }
        if (!connect(connect_host, static_cast<INTERNET_PORT>(url.port))) {
            result.error = winhttp_error(GetLastError());
            return result;
        }
        if (run_winhttp_hop(connection_, request, target, watch, collector, result) ==
            HopEnd::resolution_option_missing) {
            g_resolution_option_missing = true;
            continue;
        }
        // Refused by the system store: once more, for the extra CAs to judge.
        if (result.error == HttpError::secure_failure && target.trust == nullptr &&
            !request.ignore_certificate_errors) {
            target.trust = ExtraTrust::from_environment();
            if (target.trust != nullptr) {
                target.certificate_host = host;
                result = WireResult();
                continue;
            }
        }
        return result;
    }
}

}  // namespace

std::unique_ptr<WireConnection> open_wire_connection() {
    auto connection = std::make_unique<WinHttpConnection>();
    if (!connection->open(std::wstring())) {
        return nullptr;
    }
    return connection;
}
