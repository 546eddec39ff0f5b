// Registers the player's resources with the window framework: the main dialog's
// template, the File menu, the icons and the bitmaps. Call once, before the main
// dialog is created; registering again replaces them with equal ones.
#pragma once

namespace resources {

// False when an image could not be registered (the others are registered all the same).
bool RegisterPlayerResources();

} // namespace resources
