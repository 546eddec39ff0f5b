/*
 * Passes the templates and painted images to the window framework under their ids. Control runs
 * through the dialogs, the menu, then the id lists of the painter, and only the images decide the
 * result.
 */
#include "player/resources/player_resources.h"

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "player/resources/file_menu.h"
#include "player/resources/player_dialog.h"
#include "player/resources/player_images.h"
#include "player/resources/progress_dialog.h"
#include "player/resources/resource_ids.h"

namespace resources {

bool RegisterPlayerResources() {
    ui::RegisterDialogResource(IDD_PLAYER_DIALOG, PlayerDialogTemplate());
    ui::RegisterDialogResource(IDD_PROGRESS_DIALOG, ProgressDialogTemplate());
    ui::RegisterMenuResource(IDR_FILE_MENU, FileMenuTemplate());
    bool registered = true;
    for (const int id : IconIds()) {
        const PixelImage image = PaintIcon(id);
        // Unlike a short-circuiting &&, &= still makes the call after an earlier failure, so the
        // remaining images are registered.
        registered &= ui::RegisterIconResource(id, image.width, image.height, image.argb);
    }
    for (const int id : BitmapIds()) {
        const PixelImage image = PaintBitmap(id);
        registered &= ui::RegisterBitmapResource(id, image.width, image.height, image.argb);
    }
    return registered;
}

} // namespace resources
