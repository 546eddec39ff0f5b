/*
 * Describes the pop-up as nested template items; the two entries given an empty vector instead of
 * an id are the sub-menus. Counting from 0 they are items 3 and 4, which must equal
 * FILE_LIST_MENU_POSITION and AUDIO_DEVICE_MENU_POSITION, so an item added above them shifts both
 * and needs those constants changed as well.
 */
#include "player/resources/file_menu.h"

#include "player/resources/resource_ids.h"

namespace resources {

MenuTemplate FileMenuTemplate() {
    // No separators: the sub-menus are found by position (resource_ids.h).
    return MenuTemplate{{
        MenuItemTemplate("File",
                         {
                             MenuItemTemplate("Load File..", ID_FILE_LOAD),
                             MenuItemTemplate("Close File", ID_FILE_CLOSE),
                             MenuItemTemplate("Close All File", ID_FILE_CLOSE_ALL),
                             MenuItemTemplate("File List", std::vector<MenuItemTemplate>{}),
                             MenuItemTemplate("Audio Device", std::vector<MenuItemTemplate>{}),
                             // The picture and export commands, which no button sends.
                             MenuItemTemplate("Snapshot (JPEG)", IDC_SNAPSHOT_JPEG),
                             MenuItemTemplate("Snapshot (BMP)", IDC_SNAPSHOT_BMP),
                             MenuItemTemplate("Export AVI...", IDC_EXPORT_AVI),
                             MenuItemTemplate("Exit", ID_FILE_EXIT),
                         }),
    }};
}

} // namespace resources
