/*
 * Turns an entry's stored name into the UTF-8 name written to disk, converting from GBK with iconv
 * when the name is neither marked UTF-8 nor, without a mark, valid UTF-8. The one converter is
 * opened with the object and reset before each conversion, and any failure leaves the name as
 * stored.
 */
#include "archivetool/filenames.h"

#include <vector>

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(const std::string &bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t more = 0;
        unsigned long code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + more >= bytes.size())
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // Example: C3 A9 gives 0xE9, at least 0x80, so it passes; the overlong E0 80 80 gives 0,
        // below 0x800, and fails.
        const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += more + 1;
    }
    return true;
}

} // namespace

FileNames::FileNames()
    : m_gbk(iconv_open("UTF-8", "GBK"))
{
}

FileNames::~FileNames()
{
    if (m_gbk != iconv_t(-1))
        iconv_close(m_gbk);
}

std::string FileNames::convert(const std::string &stored, char mark) const
{
    // Mark 'l' converts even bytes that are valid UTF-8; without a converter every name is kept.
    if (mark == 'u' || (mark != 'l' && isValidUtf8(stored)) || m_gbk == iconv_t(-1))
        return stored;
    // Every GBK character becomes at most three bytes of UTF-8.
    std::vector<char> converted(stored.size() * 3 / 2 + 4);
    char *in = const_cast<char *>(stored.data());
    size_t inLeft = stored.size();
    char *out = converted.data();
    size_t outLeft = converted.size();
    // Resetting first drops any state an earlier call left in the shared converter.
    iconv(m_gbk, nullptr, nullptr, nullptr, nullptr);
    // Any failure, a result too long for the buffer included, returns the stored bytes.
    if (iconv(m_gbk, &in, &inLeft, &out, &outLeft) == size_t(-1))
        return stored;
    return std::string(converted.data(), converted.size() - outLeft);
}
