#pragma once

#include "app/shell.h"

#include <QStringList>
#include <QUrl>

// A shell that performs nothing and records what it was asked, in order.
class RecordingShell : public Shell
{
public:
    // "open URL", "message TITLE|TEXT|ICON", "pick TITLE|START", "ask TITLE|TEXT", "copy TEXT",
    // "exit CODE"
    QStringList calls;
    // Desktop notifications, apart from the calls: "TITLE|TEXT"
    QStringList notifications;
    QString folderToPick;  // what pickFolder answers
    bool answer = false;   // what ask answers
    bool canOpen = true;   // whether a browser or file manager takes what is opened
    int lastTimeoutMs = 0;
    QString lastDetail;    // of the last message

    QString pickFolder(QWidget *, const QString &title, const QString &startFolder) override
    {
        calls << "pick " + title + "|" + startFolder;
        return folderToPick;
    }
    void showMessage(QWidget *, const QString &title, const QString &text, Icon icon, int timeoutMs,
                     const QString &detail) override
    {
        calls << QStringLiteral("message %1|%2|%3").arg(title, text, icon == Icon::Warning ? "warning" : "information");
        lastTimeoutMs = timeoutMs;
        lastDetail = detail;
    }
    bool ask(QWidget *, const QString &title, const QString &text) override
    {
        calls << "ask " + title + "|" + text;
        return answer;
    }
    void endProcess(int exitCode) override { calls << QStringLiteral("exit %1").arg(exitCode); }
    void copyText(const QString &text) override { calls << "copy " + text; }
    void notify(const QString &title, const QString &text) override { notifications << title + "|" + text; }

protected:
    bool openUrl(const QUrl &url) override
    {
        calls << "open " + url.toString();
        return canOpen;
    }
};
