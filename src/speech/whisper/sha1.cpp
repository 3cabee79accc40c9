/*
 * Computes SHA-1 digests piece by piece, through BCrypt on Windows and OpenSSL elsewhere, with the
 * platform handles kept in State. The constructor starts the digest, update feeds it bytes in
 * order, and finish closes it and turns the raw bytes into hexadecimal text. A failing library
 * call at one of these steps ends in cannotDigest, so callers see a DownloadError.
 */
#include "speech/whisper/sha1.h"

#include "speech/whisper/download.h"

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace nomeva::whisper {

namespace {

std::string hex(const unsigned char* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // The high half of the byte comes first, so 0xa7 becomes "a7".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

[[noreturn]] void cannotDigest()
{
    throw DownloadError("Impossibile calcolare il checksum");
}

} // namespace

#ifdef _WIN32

struct Sha1::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha1::Sha1() : state_(std::make_unique<State>())
{
    // If either call fails, the exception still destroys state_, and ~State closes whatever was
    // opened.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0))
        || !BCRYPT_SUCCESS(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0)))
        cannotDigest();
}

Sha1::~Sha1() = default;

void Sha1::update(const void* data, std::size_t size)
{
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        // BCryptHashData takes a 32-bit length, so a 2.5 GiB buffer goes in as 1, 1 and 0.5 GiB.
        const ULONG chunk = static_cast<ULONG>(size > (1u << 30) ? (1u << 30) : size);
        if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash, bytes, chunk, 0)))
            cannotDigest();
        bytes += chunk;
        size -= chunk;
    }
}

std::string Sha1::finish()
{
    unsigned char digest[20];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest, sizeof digest, 0)))
        cannotDigest();
    return hex(digest, sizeof digest);
}

#else

struct Sha1::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha1::Sha1() : state_(std::make_unique<State>())
{
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha1(), nullptr) != 1) {
        // ~Sha1 does not run when the constructor throws, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(state_->ctx);
        cannotDigest();
    }
}

Sha1::~Sha1()
{
    EVP_MD_CTX_free(state_->ctx);
}

void Sha1::update(const void* data, std::size_t size)
{
    if (EVP_DigestUpdate(state_->ctx, data, size) != 1)
        cannotDigest();
}

std::string Sha1::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(state_->ctx, digest, &length) != 1)
        cannotDigest();
    return hex(digest, length);
}

#endif

} // namespace nomeva::whisper
