/* A pointer for Wayland desktop tests: it joins the compositor's seat as a virtual device and
 * clicks where it is told, so bars and windows receive real input from the compositor.
 *   bl_virtual_pointer WIDTH HEIGHT     the output layout's size in pixels
 * Each line on standard input, "click X Y" (button 1), "press X Y" or "release X Y", is done
 * and answered with the line "done". Prints "ready" once the device exists. */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bl_virtual_input.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const uint32_t width = (uint32_t)atoi(argv[1]);
    const uint32_t height = (uint32_t)atoi(argv[2]);
    struct bl_virtual_input input;
    if (!bl_connect_virtual_input(&input, &zwlr_virtual_pointer_manager_v1_interface, "pointers"))
        return 1;
    struct wl_display* display = input.display;
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(input.manager, input.seat);
    wl_display_roundtrip(display);
    bl_answer("ready");

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        char what[16];
        unsigned x = 0, y = 0;
        if (sscanf(line, "%15s %u %u", what, &x, &y) != 3)
            continue;
        zwlr_virtual_pointer_v1_motion_absolute(pointer, bl_now_ms(), x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
        if (strcmp(what, "click") == 0 || strcmp(what, "press") == 0) {
            zwlr_virtual_pointer_v1_button(pointer, bl_now_ms(), BTN_LEFT,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
        }
        if (strcmp(what, "click") == 0 || strcmp(what, "release") == 0) {
            zwlr_virtual_pointer_v1_button(pointer, bl_now_ms(), BTN_LEFT,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        }
        wl_display_roundtrip(display);
        bl_answer("done");
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
