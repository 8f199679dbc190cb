// The HTTP exchange of one hop over libcurl's multi interface, so that the wait can keep
// the windows painted, see an abort at once and watch for a server that stops sending.
#include <curl/curl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/files.h"
#include "platform/http_wire.h"

namespace {

constexpr int kPollMilliseconds = 50;

void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef __GLIBC__
        // Bodies of a megabyte and more go back to the system when freed; glibc would
        // otherwise raise this threshold as they come and go, and keep them resident.
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

// A folder of CA certificates one file each, found by the hash of their subject name
// (OpenSSL's c_rehash layout): OpenSSL reads from it only the authorities a server's chain
// names, where a bundle file is read whole (some 140 certificates, about 0.8 MB of heap)
// at every TLS handshake.
bool is_hashed_certificate_folder(const char* path) {
    DIR* folder = ::opendir(path);
    if (folder == nullptr) {
        return false;
    }
    bool hashed = false;
    while (const dirent* entry = ::readdir(folder)) {
        const Text name = entry->d_name;
        hashed = name.size() >= 10 && name[8] == '.' &&
                 name.find_first_not_of("0123456789abcdef") == 8 &&
                 name.find_first_not_of("0123456789", 9) == Text::npos;
        if (hashed) {
            break;
        }
    }
    ::closedir(folder);
    return hashed;
}

// SSL_CERT_DIR (OpenSSL's own variable for it), else the system's folder libcurl was
// built with; empty when the system has none.
Text system_certificate_folder() {
    const char* named = std::getenv("SSL_CERT_DIR");
    if (named != nullptr && *named != '\0') {
        return named;
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const char* folder =
        info != nullptr && info->capath != nullptr ? info->capath : "/etc/ssl/certs";
    return is_hashed_certificate_folder(folder) ? Text(folder) : Text();
}

long curl_auth_scheme(int scheme) {
    switch (scheme) {
        case kHttpAuthNtlm:
            return static_cast<long>(CURLAUTH_NTLM);
        case kHttpAuthDigest:
            return static_cast<long>(CURLAUTH_DIGEST);
        case kHttpAuthNegotiate:
            return static_cast<long>(CURLAUTH_NEGOTIATE);
        default:
            return static_cast<long>(CURLAUTH_BASIC);
    }
}

HttpError error_of(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HttpError::none;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::name_not_resolved;
        case CURLE_COULDNT_CONNECT:
            return HttpError::cannot_connect;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return HttpError::connection_error;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return HttpError::secure_failure;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpError::invalid_response;
        default:
            return HttpError::other;
    }
}

struct CurlHeaderList {
    curl_slist* list = nullptr;
    ~CurlHeaderList() { curl_slist_free_all(list); }
    void add(const Text& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown != nullptr) {
            list = grown;
        }
    }
};

// "host:port" for every request, or "http=host:port" for plain HTTP only.
void set_proxy_options(CURL* easy, Text proxy, const Text& url, const Text& user,
                       const Text& password) {
    const bool https = lower_text(left_text(url, 8)) == "https://";
    if (lower_text(left_text(proxy, 5)) == "http=") {
        proxy = https ? Text() : proxy.substr(5);
    }
    const Text proxy_url = proxy.empty() ? Text() : "http://" + proxy;
    // An empty proxy also keeps libcurl from reading proxy variables of the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy_url.c_str());
    if (!proxy.empty()) {
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!user.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, password.c_str());
        }
    }
}

void set_login(CURL* easy, const Text& user, const Text& password, int scheme) {
    if (!user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, curl_auth_scheme(scheme));
    }
}

// The system's authorities and those of the file SSL_CERT_FILE names are trusted both.
// With a certificate folder that takes two options and no copy of either (OpenSSL looks
// in the file first, then in the folder); without one, the system's bundle and the file
// are joined for this exchange only.
void set_certificate_options(CURL* easy, bool ignore_errors) {
    if (ignore_errors) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        return;
    }
    const char* extra = std::getenv("SSL_CERT_FILE");
    // A file OpenSSL cannot load would fail every handshake, the system's authorities too.
    struct stat file;
    if (extra != nullptr && (::stat(extra, &file) != 0 || !S_ISREG(file.st_mode) ||
                             file.st_size == 0 || ::access(extra, R_OK) != 0)) {
        extra = nullptr;
    }
    const Text folder = system_certificate_folder();
    if (!folder.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, folder.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, extra);
        return;
    }
    if (extra == nullptr) {
        return;  // libcurl's own bundle
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    Text bundle;
    Text extra_certificates;
    read_whole_file(info != nullptr && info->cainfo != nullptr
                        ? info->cainfo
                        : "/etc/ssl/certs/ca-certificates.crt",
                    bundle);
    read_whole_file(extra, extra_certificates);
    bundle += "\n" + extra_certificates;
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

void set_verb_and_body(CURL* easy, const WireRequest& request) {
    if (request.verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (!request.sends_body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    static const char kNoBody = '\0';
    const Bytes& body = *request.body;
    const char* data = body.empty() ? &kNoBody : reinterpret_cast<const char*>(body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (request.verb != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& collector = *static_cast<WireCollector*>(user);
    const std::size_t length = size * count;
    Text line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return collector.add_header_line(std::move(line)) ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& collector = *static_cast<WireCollector*>(user);
    const std::size_t length = size * count;
    return collector.add_body(data, length) ? length : 0;
}

class CurlConnection : public WireConnection {
  public:
    CurlConnection() : easy_(curl_easy_init()), multi_(curl_multi_init()) {}
    ~CurlConnection() override {
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
        if (easy_ != nullptr) {
            curl_easy_cleanup(easy_);
        }
    }
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;
    bool valid() const { return easy_ != nullptr && multi_ != nullptr; }

    WireResult exchange(const WireRequest& request, WireCollector& collector) override;

  private:
    void set_options(const WireRequest& request, WireCollector& collector,
                     CurlHeaderList& header_lines);
    CURLcode run(TransferWatch& watch, WireResult& result);

    CURL* easy_;
    CURLM* multi_;
};

void CurlConnection::set_options(const WireRequest& request, WireCollector& collector,
                                 CurlHeaderList& header_lines) {
    CURL* easy = easy_;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A stop or deadline during the name lookup leaves the resolver thread to finish on
    // its own instead of waiting for it (up to the resolver's 30 s); older libcurl
    // refuses the option and waits as before.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (request.ipv4_only) {
        curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collector);

    set_proxy_options(easy, request.proxy, request.url, request.proxy_user, request.proxy_password);
    set_login(easy, request.server_user, request.server_password, request.server_scheme);
    set_certificate_options(easy, request.ignore_certificate_errors);
    const HttpTimeouts& timeouts = request.timeouts;
    if (timeouts.connect > 0) {
        long limit = static_cast<long>(std::min<long long>(
            INT_MAX, static_cast<long long>(timeouts.connect) + std::max(0, timeouts.resolve)));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limit);
    }
    set_verb_and_body(easy, request);

    bool has_accept = false;
    bool has_content_type = false;
    bool has_expect = false;
    for (const auto& [name, value] : request.headers) {
        header_lines.add(value.empty() ? name + ";" : name + ": " + value);
        has_accept = has_accept || equal_ignoring_case(name, "Accept");
        has_content_type = has_content_type || equal_ignoring_case(name, "Content-Type");
        has_expect = has_expect || equal_ignoring_case(name, "Expect");
    }
    // libcurl's own defaults that the system services do not send.
    if (!has_accept) {
        header_lines.add("Accept:");
    }
    if (request.sends_body && !has_content_type) {
        header_lines.add("Content-Type:");
    }
    if (!has_expect) {
        header_lines.add("Expect:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_lines.list);
}

// Drives the transfer to its end, an abort or a time-out.
CURLcode CurlConnection::run(TransferWatch& watch, WireResult& result) {
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        if (running == 0) {
            CURLcode done = CURLE_OK;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                    done = message->data.result;
                }
            }
            return done;
        }
        curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
        curl_off_t connected_after = 0;
        curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &connected_after);
        curl_off_t uploaded = 0;
        curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        switch (watch.check(connected_after != 0, static_cast<std::size_t>(uploaded))) {
            case TransferWatch::Verdict::aborted:
                result.aborted = true;
                return CURLE_ABORTED_BY_CALLBACK;
            case TransferWatch::Verdict::timed_out:
                result.timed_out = true;
                return CURLE_OPERATION_TIMEDOUT;
            case TransferWatch::Verdict::go_on:
                break;
        }
    }
}

WireResult CurlConnection::exchange(const WireRequest& request, WireCollector& collector) {
    WireResult result;
    curl_easy_reset(easy_);
    CurlHeaderList header_lines;
    set_options(request, collector, header_lines);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        result.error = HttpError::other;
        return result;
    }
    TransferWatch watch(request);
    const CURLcode code = run(watch, result);
    curl_multi_remove_handle(multi_, easy_);
    // A write refused without a cap reached means the body could not be stored.
    result.error =
        code == CURLE_WRITE_ERROR && !collector.body_capped() && !collector.header_overflow()
            ? HttpError::other
            : error_of(code);
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    return result;
}

}  // namespace

std::unique_ptr<WireConnection> open_wire_connection() {
    ensure_curl_initialised();
    auto connection = std::make_unique<CurlConnection>();
    if (!connection->valid()) {
        return nullptr;
    }
    return connection;
}
