#pragma once

#include "app/shell.h"

#include <QStringList>
#include <QUrl>

// A shell that performs nothing and records what it was asked, in order.
class RecordingShell : public Shell
{
public:
    QStringList calls;          // "open URL", "message TITLE|TEXT", "pick TITLE", "exit CODE"
    QString folderToPick;       // what pickFolder answers
    int lastTimeoutMs = 0;

    QString pickFolder(QWidget *, const QString &title) override
    {
        calls << "pick " + title;
        return folderToPick;
    }
    void showMessage(QWidget *, const QString &title, const QString &text, Icon icon, int timeoutMs) override
    {
        calls << QStringLiteral("message %1|%2|%3").arg(title, text, icon == Icon::Warning ? "warning" : "information");
        lastTimeoutMs = timeoutMs;
    }
    void endProcess(int exitCode) override { calls << QStringLiteral("exit %1").arg(exitCode); }

protected:
    void openUrl(const QUrl &url) override { calls << "open " + url.toString(); }
};
