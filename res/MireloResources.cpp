#include "MireloResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initMireloIcons()
{
    Q_INIT_RESOURCE(mirelo_icons);
}

void mireloInitResources()
{
    initMireloIcons();
}
