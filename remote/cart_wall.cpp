/*
 * Turns each decoded command into the matching cart wall call. Only a press is given the origin,
 * and Subscribe leaves the wall untouched.
 */
#include "remote/cart_wall.h"

namespace selvio::remote {

void runCommand(CartWall& wall, const Command& command, Origin origin) {
    switch (command.action) {
    case Action::Press: wall.press(command.index, origin); break;
    case Action::Stop: wall.stop(command.index); break;
    case Action::StopAll: wall.stopAll(); break;
    case Action::Fade: wall.fade(command.index, command.seconds); break;
    case Action::FadeAll: wall.fadeAll(command.seconds); break;
    case Action::Subscribe: break;
    }
}

}  // namespace selvio::remote
