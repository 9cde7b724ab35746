/*
 * Keeps the borrowed settings pointer, which may be null, for the derived pages.
 */
#include "CSimplePage.h"

CSimplePage::CSimplePage(QWidget *parent, CSettings *settings)
    : QWidget(parent)
    , m_settings(settings)
{
}
