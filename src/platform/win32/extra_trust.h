// Trust in the CA certificates of the file SSL_CERT_FILE names, besides the system's
// store. WinHTTP knows only the system store: a server it rejects is asked again with
// unknown roots tolerated, and its chain is checked here before the request goes out.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <memory>
#include <string>

class ExtraTrust {
  public:
    // The CAs SSL_CERT_FILE names now (read again when the variable changes); null when
    // it names no file or the file holds no certificate.
    static std::shared_ptr<const ExtraTrust> from_environment();

    explicit ExtraTrust(HCERTSTORE authorities) : authorities_(authorities) {}
    ~ExtraTrust();
    ExtraTrust(const ExtraTrust&) = delete;
    ExtraTrust& operator=(const ExtraTrust&) = delete;

    // True when `certificate`, with the intermediates the server sent beside it, chains to
    // one of these CAs, is in its validity period, fit for a server and names `host`.
    bool vouches_for(PCCERT_CONTEXT certificate, const std::wstring& host) const;

  private:
    HCERTSTORE authorities_;
};
