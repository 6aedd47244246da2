#pragma once

#include <QString>
#include <QProcessEnvironment>
#include <stdexcept>

// A configuration value that cannot be used; the message names the variable.
class ConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The program's fixed values. Defaults are compiled in; the environment can
// point the program at a local mirror or test server.
struct Config
{
    QString codefansBase = QStringLiteral("http://www.codefans.net");
    QString newxingBase = QStringLiteral("http://www.newxing.com");
    // The makers' web page; empty means no page is ever opened.
    QString homePage = QStringLiteral("https://tarnwick.example.org/");
    // Status panel 1 at start-up and line 4 of the About box.
    QString authorContact = QStringLiteral("作者邮箱：tarnwick@example.org");
    // Label of the file-sharing line in status panel 2 (followed by homePage).
    QString shareLabel = QStringLiteral("源码分享：");
    QString shareReminder = QStringLiteral(" 记得收藏哦！");
    // Line 5 of the About box.
    QString groupContact = QStringLiteral("用户交流群：tarnwick-users@example.org");

    // Status panel 2 at start-up: label, the makers' page, a reminder.
    QString shareLine() const { return shareLabel + homePage + shareReminder; }

    // Reads TARNWICK_CODEFANS_BASE, TARNWICK_NEWXING_BASE and TARNWICK_HOME_PAGE
    // over the defaults. Throws ConfigError for a base that is not an absolute
    // http(s) address of scheme and host without a trailing slash.
    static Config fromEnvironment(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // True for an absolute http or https URL made of scheme, host and port only.
    static bool isValidBase(const QString &base);
};
