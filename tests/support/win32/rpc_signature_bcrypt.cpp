// The RPC signature with the system's crypto (Windows): HMAC-SHA1 from BCrypt, Base64 from
// CryptBinaryToStringA. Empty when either fails, which no request's signature matches.
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <wincrypt.h>

#include <vector>

#include "support/rpc_signature.h"

namespace {

std::vector<unsigned char> hmac_sha1(std::string_view key, std::string_view message) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        return {};
    }
    std::vector<unsigned char> digest(20);
    const NTSTATUS status = BCryptHash(
        algorithm, reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
        static_cast<ULONG>(key.size()), reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
        static_cast<ULONG>(message.size()), digest.data(), static_cast<ULONG>(digest.size()));
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return BCRYPT_SUCCESS(status) ? digest : std::vector<unsigned char>();
}

std::string base64(const std::vector<unsigned char>& bytes) {
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    if (bytes.empty() || !CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()),
                                               flags, nullptr, &size)) {
        return std::string();
    }
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, text.data(),
                              &size)) {
        return std::string();
    }
    text.resize(size);  // the second call's size leaves out the terminator
    return text;
}

}  // namespace

std::string rpc_signature(std::string_view string_to_sign, std::string_view access_secret) {
    const std::string key = std::string(access_secret) + '&';
    return base64(hmac_sha1(key, string_to_sign));
}
