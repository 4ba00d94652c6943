#include "remote/cart_wall.h"

namespace selvio::remote {

void runCommand(CartWall& wall, const Command& command) {
    switch (command.action) {
    case Action::Press: wall.press(command.index); break;
    case Action::Stop: wall.stop(command.index); break;
    case Action::StopAll: wall.stopAll(); break;
    case Action::Subscribe: break;
    }
}

}  // namespace selvio::remote
