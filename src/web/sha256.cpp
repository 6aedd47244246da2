#include "web/sha256.h"

#include <openssl/evp.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace {

// Bytes gathered before they go to the worker together: few hand-overs,
// each worth a thread's wake-up.
constexpr size_t PieceBytes = 1024 * 1024;
// Bytes that may wait for the worker before add() waits too.
constexpr size_t QueueLimitBytes = 8 * 1024 * 1024;

} // namespace

void Sha256::Deleter::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    reset();
}

Sha256::~Sha256()
{
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
}

bool Sha256::update(const void *data, size_t size)
{
    if (m_ok && size > 0)
        m_ok = EVP_DigestUpdate(m_context.get(), data, size) == 1;
    return m_ok;
}

void Sha256::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_filling.empty())
        handOver(lock);
    m_changed.wait(lock, [this] { return m_queuedBytes == 0; });
}

void Sha256::handOver(std::unique_lock<std::mutex> &lock)
{
    m_changed.wait(lock, [this] { return m_queuedBytes < QueueLimitBytes; });
    m_queuedBytes += m_filling.size();
    m_queue.push_back(std::move(m_filling));
    m_filling.clear();
    if (!m_spare.empty()) {
        m_filling = std::move(m_spare.back());
        m_spare.pop_back();
        m_filling.clear();
    }
    if (!m_worker.joinable())
        m_worker = std::thread([this] { work(); });
    m_changed.notify_all();
}

bool Sha256::reset()
{
    {
        // What was added and not hashed yet is dropped rather than hashed
        // for nothing; only the piece the worker holds is waited for.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_filling.clear();
        for (const Piece &piece : m_queue)
            m_queuedBytes -= piece.size();
        m_queue.clear();
        m_changed.wait(lock, [this] { return m_queuedBytes == 0; });
    }
    m_inlineBytes = 0;
    m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    return m_ok;
}

void Sha256::add(const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    if (m_inlineBytes < InlineBytes) {
        // Nothing was handed over since reset(): the context is the owner's.
        const size_t now = std::min(size, InlineBytes - m_inlineBytes);
        update(bytes, now);
        m_inlineBytes += now;
        bytes += now;
        size -= now;
    }
    while (size > 0) {
        if (m_filling.capacity() < PieceBytes)
            m_filling.reserve(PieceBytes);
        const size_t taken = std::min(size, PieceBytes - m_filling.size());
        m_filling.insert(m_filling.end(), bytes, bytes + taken);
        bytes += taken;
        size -= taken;
        if (m_filling.size() == PieceBytes) {
            std::unique_lock<std::mutex> lock(m_mutex);
            handOver(lock);
        }
    }
}

void Sha256::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return; // quitting with nothing left
        Piece piece = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // The owner touches the context only after drain(), so the worker
        // has it to itself here.
        update(piece.data(), piece.size());
        lock.lock();
        m_queuedBytes -= piece.size();
        if (m_spare.size() < 2)
            m_spare.push_back(std::move(piece));
        m_changed.notify_all();
    }
}

bool Sha256::addFile(int fd, long long size)
{
    drain();
    std::vector<char> buffer(1 << 20);
    long long offset = 0;
    while (m_ok && offset < size) {
        const size_t want = size_t(std::min<long long>(size - offset, (long long)buffer.size()));
        const ssize_t n = ::pread(fd, buffer.data(), want, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return m_ok = false;
        update(buffer.data(), size_t(n));
        offset += n;
    }
    return m_ok;
}

QString Sha256::hex()
{
    drain();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1) {
        m_ok = false;
        return QString();
    }
    m_ok = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}
