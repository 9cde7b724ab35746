#include "CNoteEvents.h"

CNoteEvents *CNoteEvents::instance()
{
    // Never destroyed: a note that outlives main (held by a static) still has somewhere to announce.
    static auto *const events = new CNoteEvents;
    return events;
}
