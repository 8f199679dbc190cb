// The chain is built by the system's engine with these CAs offered beside the server's
// own certificates; it passes when one of its certificates is one of these CAs (as a
// CA file is taken elsewhere: any certificate in it is a trust anchor) and the SSL
// policy holds for the host, an unknown root being the one error tolerated.
#include "platform/win32/extra_trust.h"

#include <winhttp.h>

#include <mutex>

#include "platform/environment.h"
#include "platform/files.h"

namespace {

// The PEM armour lines around each certificate; sizeof kEnd - 1 is the end marker's length without
// its terminator, 25 characters.
const char kBegin[] = "-----BEGIN CERTIFICATE-----";
const char kEnd[] = "-----END CERTIFICATE-----";

// The certificates of a PEM file in a store of their own; null when there are none.
HCERTSTORE load_authorities(const Text& pem) {
    // The memory store outlives this function: it is handed to an ExtraTrust, whose destructor
    // closes it.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (store == nullptr) {
        return nullptr;
    }
    int added = 0;
    // Each search for the next begin marker starts one character past the last one, so every BEGIN
    // line in the file is visited once.
    for (std::size_t begin = pem.find(kBegin); begin != Text::npos;
         begin = pem.find(kBegin, begin + 1)) {
        const std::size_t end = pem.find(kEnd, begin);
        // A begin marker with no end marker after it stops the scan; certificates already added
        // are kept.
        if (end == Text::npos) {
            break;
        }
        // The block runs from the begin marker through the end marker: begin 10 and end 1200 give
        // substr(10, 1215), which stops just after END.
        const Text block = pem.substr(begin, end + sizeof kEnd - 1 - begin);
        // The first call passes no buffer and only learns the decoded size. A block that does not
        // decode is skipped, not fatal.
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            continue;
        }
        std::string der(size, '\0');
        if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                 &size, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                             reinterpret_cast<const BYTE*>(der.data()), size,
                                             CERT_STORE_ADD_USE_EXISTING, nullptr)) {
            // With CERT_STORE_ADD_USE_EXISTING, a certificate repeated in the file is stored once
            // but still counts here.
            ++added;
        }
    }
    // An empty store is closed, so a file without usable certificates looks the same to callers as
    // no file at all.
    if (added == 0) {
        CertCloseStore(store, 0);
        return nullptr;
    }
    return store;
}

// Errors that say nothing against a chain ending in one of our CAs.
constexpr DWORD kToleratedChainErrors = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                                        CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                        CERT_TRUST_IS_OFFLINE_REVOCATION;

}  // namespace

std::shared_ptr<const ExtraTrust> ExtraTrust::from_environment() {
    const Text path = environment_variable("SSL_CERT_FILE");
    if (path.empty()) {
        return nullptr;
    }
    static std::mutex mutex;
    static Text cached_for;
    static std::shared_ptr<const ExtraTrust> cached;
    std::lock_guard<std::mutex> lock(mutex);
    // A path that loaded before is not read again, even if the file has changed since. A failed
    // load leaves cached null, so the same path is tried again on the next call.
    if (path != cached_for || cached == nullptr) {
        Text pem;
        HCERTSTORE store = read_whole_file(path, pem) ? load_authorities(pem) : nullptr;
        cached = store != nullptr ? std::make_shared<const ExtraTrust>(store) : nullptr;
        cached_for = path;
    }
    return cached;
}

ExtraTrust::~ExtraTrust() {
    CertCloseStore(authorities_, 0);
}

bool ExtraTrust::vouches_for(PCCERT_CONTEXT certificate, const std::wstring& host) const {
    HCERTSTORE offered = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
    if (offered == nullptr) {
        return false;
    }
    CertAddStoreToCollection(offered, authorities_, 0, 0);
    // The server certificate's own store holds the intermediates the server sent beside it.
    if (certificate->hCertStore != nullptr) {
        CertAddStoreToCollection(offered, certificate->hCertStore, 0, 0);
    }
    char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {server_auth};
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    bool trusted = false;
    // Errors outside the tolerated set, such as an expired certificate or a missing server-auth
    // usage, fail the check before any anchor is sought.
    if (CertGetCertificateChain(nullptr, certificate, nullptr, offered, &parameters, 0, nullptr,
                                &chain) &&
        chain->cChain > 0 && (chain->TrustStatus.dwErrorStatus & ~kToleratedChainErrors) == 0) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        bool anchored = false;
        // Any element of the first chain counts as the anchor, the leaf included, when an
        // identical certificate is among the loaded CAs.
        for (DWORD i = 0; i < simple->cElement && !anchored; ++i) {
            PCCERT_CONTEXT found =
                CertFindCertificateInStore(authorities_, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                           simple->rgpElement[i]->pCertContext, nullptr);
            anchored = found != nullptr;
            CertFreeCertificateContext(found);
        }
        // A copy, because pwszServerName takes a non-const pointer.
        std::wstring name = host;
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        ssl.pwszServerName = name.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        // The policy still checks the host name; only an unknown CA is ignored. The call returning
        // TRUE only means it ran, so status.dwError must also be zero.
        trusted =
            anchored &&
            CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
            status.dwError == 0;
    }
    if (chain != nullptr) {
        CertFreeCertificateChain(chain);
    }
    CertCloseStore(offered, 0);
    return trusted;
}
