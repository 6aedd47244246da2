#pragma once

#include <QString>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

// SHA-256 through OpenSSL's EVP interface, which uses the processor's SHA
// instructions where it has them. Fed as the bytes are written, so a file
// is never read back to hash it.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    // Starts afresh; false when OpenSSL failed (the hash is then unusable
    // until the next successful reset()).
    bool reset();
    bool add(const void *data, size_t size);
    // The first `size` bytes of the open file `fd`, read from its start
    // without moving its offset; false when they cannot all be read.
    bool addFile(int fd, long long size);
    // Lower-case hex of the bytes so far; empty when OpenSSL failed on the
    // way. The hash is spent afterwards: reset() before the next use.
    QString hex();

private:
    struct Deleter
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Deleter> m_context;
    bool m_ok = false;
};
