/* A keyboard for Wayland desktop tests: it joins the compositor's seat as one virtual device
 * for its whole life (sway moves the keyboard focus back to the focused window whenever a
 * keyboard is added, so one device per key would undo what the test looks at) and presses
 * keys where the compositor sends them.
 *   bl_virtual_keyboard
 * Each line on standard input, "key CODE" (an evdev key code, pressed and released) or
 * "shift-key CODE" (with the left Shift held), is done and answered with the line "done".
 * Prints "ready" once the device exists. */
#define _GNU_SOURCE /* memfd_create */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bl_virtual_input.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

/* The keys the panel knows, in a keymap complete in itself (X keycodes are evdev codes + 8). */
static const char keymap[] =
    "xkb_keymap {\n"
    "  xkb_keycodes \"bl\" {\n"
    "    minimum = 8; maximum = 255;\n"
    "    <ESC> = 9; <TAB> = 23; <RTRN> = 36; <LFSH> = 50; <SPCE> = 65;\n"
    "    <UP> = 111; <LEFT> = 113; <RGHT> = 114; <DOWN> = 116; <AC01> = 38;\n"
    "  };\n"
    "  xkb_types \"bl\" {\n"
    "    type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
    "    type \"TWO_LEVEL\" {\n"
    "      modifiers = Shift; map[Shift] = Level2;\n"
    "      level_name[Level1] = \"Base\"; level_name[Level2] = \"Shift\";\n"
    "    };\n"
    "  };\n"
    "  xkb_compatibility \"bl\" {\n"
    "    interpret Shift_L { action = SetMods(modifiers = Shift); };\n"
    "  };\n"
    "  xkb_symbols \"bl\" {\n"
    "    key <ESC> { [ Escape ] }; key <TAB> { [ Tab, ISO_Left_Tab ] };\n"
    "    key <RTRN> { [ Return ] }; key <SPCE> { [ space ] };\n"
    "    key <UP> { [ Up ] }; key <LEFT> { [ Left ] }; key <RGHT> { [ Right ] };\n"
    "    key <DOWN> { [ Down ] }; key <AC01> { [ a, A ] };\n"
    "    key <LFSH> { [ Shift_L ] };\n"
    "    modifier_map Shift { <LFSH> };\n"
    "  };\n"
    "};\n";

/* The keymap as the protocol takes it: a file descriptor holding the text and its final NUL. */
static int keymap_file(void) {
    int fd = memfd_create("bl-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, keymap, sizeof keymap) != (ssize_t)sizeof keymap) {
        perror("keymap");
        exit(1);
    }
    return fd;
}

static void key(struct zwp_virtual_keyboard_v1* keyboard, uint32_t code, uint32_t state) {
    zwp_virtual_keyboard_v1_key(keyboard, bl_now_ms(), code, state);
}

int main(void) {
    struct bl_virtual_input input;
    if (!bl_connect_virtual_input(&input, &zwp_virtual_keyboard_manager_v1_interface, "keyboards"))
        return 1;
    struct wl_display* display = input.display;
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(input.manager, input.seat);
    const int fd = keymap_file();
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   (uint32_t)sizeof keymap);
    close(fd);
    wl_display_roundtrip(display);
    bl_answer("ready");

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        char what[16];
        unsigned code = 0;
        if (sscanf(line, "%15s %u", what, &code) != 2)
            continue;
        const int shifted = strcmp(what, "shift-key") == 0;
        if (shifted) {
            key(keyboard, KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_modifiers(keyboard, 1, 0, 0, 0);
        }
        key(keyboard, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        key(keyboard, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (shifted) {
            key(keyboard, KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_RELEASED);
            zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        }
        wl_display_roundtrip(display);
        bl_answer("done");
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
