#include "core/OnAir.h"

const char* PlayStateName(PlayState state) {
    switch (state) {
    case PlayState::Stopped: return "stopped";
    case PlayState::Waiting: return "waiting";
    case PlayState::ComingIn: return "comingIn";
    case PlayState::Showing: return "showing";
    case PlayState::Paused: return "paused";
    case PlayState::GoingOut: return "goingOut";
    case PlayState::Error: return "error";
    }
    return "stopped";
}
