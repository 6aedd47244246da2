/*
 * Reads the site bases and the home page from the environment over the compiled-in defaults,
 * rejecting any base that is not a bare scheme-and-host address.
 */
#include "catalog/config.h"

#include <QUrl>

bool Config::isValidBase(const QString &base)
{
    // The site rules join their paths to the base starting with "/", as in base + "/Code/", so a
    // trailing slash would double it.
    if (base.isEmpty() || base.endsWith(QLatin1Char('/')))
        return false;
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery()
        && !url.hasFragment() && url.userInfo().isEmpty();
}

Config Config::fromEnvironment(const QProcessEnvironment &env)
{
    Config config;
    const auto readBase = [&env](const char *name, QString &target) {
        const QString key = QString::fromLatin1(name);
        // An unset variable keeps the default. A variable that is set but empty fails isValidBase
        // and throws.
        if (!env.contains(key))
            return;
        const QString value = env.value(key);
        if (!isValidBase(value)) {
            throw ConfigError(QStringLiteral("%1 must be an absolute http or https address of scheme "
                                             "and host without a trailing slash, for example "
                                             "http://127.0.0.1:8080; got \"%2\"")
                                  .arg(key, value)
                                  .toStdString());
        }
        target = value;
    };
    readBase("TARNWICK_CODEFANS_BASE", config.codefansBase);
    readBase("TARNWICK_NEWXING_BASE", config.newxingBase);
    // The home page is taken as given, without validation, and may be set empty.
    if (env.contains(QStringLiteral("TARNWICK_HOME_PAGE")))
        config.homePage = env.value(QStringLiteral("TARNWICK_HOME_PAGE"));
    return config;
}
