/*
 * Builds one JSON object as UTF-8 bytes. Each add appends a comma if members already exist, then
 * the quoted key, a colon and the value; text() wraps the members in braces and adds a line end.
 */
#include "cli/jsonline.h"

#include <cstdio>

namespace {

void appendString(QByteArray &out, const QByteArray &utf8)
{
    out += '"';
    // Runs that need no escape go in whole.
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    for (const char *p = run; p != end; ++p) {
        const char c = *p;
        if (c != '"' && c != '\\' && uchar(c) >= 0x20)
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        }
    }
    out.append(run, end - run);
    out += '"';
}

} // namespace

JsonLine &JsonLine::add(const char *key, const QString &value)
{
    addKey(key);
    appendString(m_members, value.toUtf8());
    return *this;
}

JsonLine &JsonLine::add(const char *key, bool value)
{
    addKey(key);
    m_members += value ? "true" : "false";
    return *this;
}

JsonLine &JsonLine::add(const char *key, qint64 value)
{
    addKey(key);
    m_members += QByteArray::number(value);
    return *this;
}

QByteArray JsonLine::text() const
{
    return '{' + m_members + "}\n";
}

bool JsonLine::print() const
{
    const QByteArray line = text();
    // True only if every byte reached the stream and its error flag is clear.
    return std::fwrite(line.constData(), 1, size_t(line.size()), stdout) == size_t(line.size()) && !std::ferror(stdout);
}

void JsonLine::addKey(const char *key)
{
    if (!m_members.isEmpty())
        m_members += ',';
    appendString(m_members, QByteArray(key));
    m_members += ':';
}
