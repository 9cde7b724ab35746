/*
 * Maps a reminder's state to a fixed lowercase word, falling back to "due".
 */
#include "CReminder.h"

const char *CReminder::stateName(State state)
{
    switch (state) {
    case State::Due:
        return "due";
    case State::Snoozed:
        return "snoozed";
    case State::Dismissed:
        return "dismissed";
    }
    return "due";
}
