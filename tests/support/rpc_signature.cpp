// The RPC string to sign; the signature over it is computed by each system's own crypto
// library (rpc_signature_openssl.cpp, win32/rpc_signature_bcrypt.cpp).
#include "support/rpc_signature.h"

#include <algorithm>

std::string rpc_string_to_sign(std::string_view method, const FormParams& params) {
    FormParams encoded;
    for (const auto& [name, value] : params) {
        if (name != "Signature") {
            encoded.emplace_back(rfc3986_encode(name), rfc3986_encode(value));
        }
    }
    // Byte order; a repeated name keeps a stable order through its value.
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [name, value] : encoded) {
        if (!joined.empty()) {
            joined += '&';
        }
        joined += name + '=' + value;
    }
    return std::string(method) + "&%2F&" + rfc3986_encode(joined);
}
