#include "web/sha256.h"

#include <openssl/evp.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

void Sha256::Deleter::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    reset();
}

Sha256::~Sha256() = default;

bool Sha256::reset()
{
    m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    return m_ok;
}

bool Sha256::add(const void *data, size_t size)
{
    if (m_ok && size > 0)
        m_ok = EVP_DigestUpdate(m_context.get(), data, size) == 1;
    return m_ok;
}

bool Sha256::addFile(int fd, long long size)
{
    std::vector<char> buffer(1 << 20);
    long long offset = 0;
    while (m_ok && offset < size) {
        const size_t want = size_t(std::min<long long>(size - offset, (long long)buffer.size()));
        const ssize_t n = ::pread(fd, buffer.data(), want, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return m_ok = false;
        add(buffer.data(), size_t(n));
        offset += n;
    }
    return m_ok;
}

QString Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1) {
        m_ok = false;
        return QString();
    }
    m_ok = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}
