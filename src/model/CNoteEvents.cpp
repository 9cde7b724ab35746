#include "CNoteEvents.h"

Q_GLOBAL_STATIC(CNoteEvents, g_noteEvents)

CNoteEvents *CNoteEvents::instance()
{
    return g_noteEvents();
}
