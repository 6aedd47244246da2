#pragma once

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct evp_md_ctx_st;

// SHA-256 through OpenSSL's EVP interface, which uses the processor's SHA
// instructions where it has them. Fed as the bytes are written, so a file
// is never read back to hash it. The first InlineBytes are hashed at once
// by add(): for the small files most downloads are, that costs less than a
// thread. The bytes past them are gathered in pieces of a MiB and hashed on
// a thread of the hash's own, beside the writing, so that hashing does not
// slow a large fast transfer down. Either way the result is the same as
// hashing the bytes in order.
class Sha256
{
public:
    // The bytes after each reset() that add() hashes itself.
    static constexpr size_t InlineBytes = 4 * 1024 * 1024;

    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    // Starts afresh, dropping bytes added and not hashed yet; false when
    // OpenSSL failed (the hash is then unusable until the next successful
    // reset()).
    bool reset();
    // Hashes the bytes, or past the first InlineBytes takes a copy that it
    // hashes later.
    void add(const void *data, size_t size);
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
    using Piece = std::vector<char>;

    // Waits until every byte added is in the hash.
    void drain();
    // Queues the piece being filled (waiting while the queue is full) and
    // starts the worker if it is not running.
    void handOver(std::unique_lock<std::mutex> &lock);
    void work();
    bool update(const void *data, size_t size);

    std::unique_ptr<evp_md_ctx_st, Deleter> m_context;
    bool m_ok = false; // read and written by whoever holds the context
    // Bytes add() has hashed itself since reset(); the worker has the
    // context only after they reach InlineBytes.
    size_t m_inlineBytes = 0;

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Piece m_filling;            // the owner's, not yet handed over
    std::deque<Piece> m_queue;  // waiting to be hashed, in order
    std::vector<Piece> m_spare; // hashed pieces, for reuse
    // Bytes queued or being hashed: 0 once every piece handed over is in.
    size_t m_queuedBytes = 0;
    bool m_quit = false;
};
