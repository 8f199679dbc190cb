// The RPC signature with OpenSSL's HMAC-SHA1 and Base64 (Linux).
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "support/rpc_signature.h"

std::string rpc_signature(std::string_view string_to_sign, std::string_view access_secret) {
    // The HMAC key is the secret followed by '&'.
    std::string key = std::string(access_secret) + '&';
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(string_to_sign.data()), string_to_sign.size(),
         digest, &digest_length);
    // Room for the Base64 of the largest digest plus the NUL that EVP_EncodeBlock writes; SHA-1's
    // 20 bytes give 28 characters.
    unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    // The returned length leaves out the NUL.
    int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_length));
    return std::string(reinterpret_cast<const char*>(base64), static_cast<size_t>(length));
}
