/*
 * Constructs the base part of every site, which holds only the base address a subclass passes in.
 */
#include "sites/site.h"

Site::Site(const QString &base)
    : m_base(base)
{
}

Site::~Site() = default;
