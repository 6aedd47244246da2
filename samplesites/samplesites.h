#pragma once

#include "samplecontent.h"
#include "testserver.h"

// Serves the sample content as the two sites, each on its own port of
// 127.0.0.1: list pages, detail pages with screenshots, the Newxing
// address pages and the archives, with the deliberate faults. Everything
// is made before the constructor returns. Needs a QGuiApplication, as the
// screenshots are painted with text.
class SampleSites
{
public:
    explicit SampleSites(const SampleContent &content);

    QString codefansBase() const { return m_codefans.base(); }
    QString newxingBase() const { return m_newxing.base(); }

private:
    TestServer m_codefans;
    TestServer m_newxing;
};
