// Files dropped on a window. A window accepts drops when it has WS_EX_ACCEPTFILES or
// after DragAcceptFiles(hwnd, TRUE); a drop of local files then sends WM_DROPFILES
// with wParam = the HDROP. The drop handle is valid until DragFinish or until the
// message returns, whichever comes first; afterwards the functions answer 0.
#pragma once

#include "platform/ui/window_types.h"

using HDROP = struct HDROP__*;

void DragAcceptFiles(HWND hwnd, BOOL accept);

// index 0xFFFFFFFF: the number of files. Without a buffer: the length in bytes of the
// file's path (UTF-8, no terminator). With one: copies at most size - 1 bytes and a
// terminating zero and answers the bytes copied.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// Where the files were dropped, in the window's client co-ordinates.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);
