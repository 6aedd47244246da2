/*
 * Escapes text for standard error and writes the error messages several commands share. Each
 * message goes through PrintError, which escapes control characters and flushes at once.
 */
#include "cli/terminaltext.h"
#include "store/entryindex.h"

#include <cstdio>

QByteArray TerminalText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // C0, DEL and C1: everything Unicode counts as a control character.
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toUtf8();
}

void PrintError(const QString &text)
{
    const QByteArray line = TerminalText(text) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    // Flushed so that the line shows at once, whatever buffering standard error has.
    std::fflush(stderr);
}

void PrintNotACategoryKey(const QString &key)
{
    PrintError(QStringLiteral("tarnwick-cli: \"%1\" is not a category key (for example Codefans%vbCode)").arg(key));
}

void PrintUnreadableIndex(const QString &path, const QString &error)
{
    PrintError(QStringLiteral("tarnwick-cli: the index %1 cannot be read (%2)").arg(path, error));
}

QString SetAsideIndexText(const EntryIndex &index)
{
    // An empty set-aside path means the index was not moved: no text.
    if (index.setAsidePath().isEmpty())
        return QString();
    return QStringLiteral("tarnwick-cli: the index %1 was damaged (%2); it was moved to %3 and a new, empty one "
                          "made: list some categories, or run tarnwick-cli crawl")
        .arg(index.path(), index.damage(), index.setAsidePath());
}

void PrintSetAsideIndex(const EntryIndex &index)
{
    // Prints nothing when there is no set-aside text.
    if (const QString text = SetAsideIndexText(index); !text.isEmpty())
        PrintError(text);
}
