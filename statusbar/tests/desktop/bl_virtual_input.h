/* What the virtual input clients of the Wayland desktop tests share: the connection with the
 * compositor's seat and one device manager bound from its registry, the clock their events
 * carry, and the line that answers each request. */
#pragma once

#include <stdint.h>
#include <wayland-client.h>

struct bl_virtual_input {
    struct wl_display* display;
    struct wl_seat* seat;
    void* manager; /* of the interface asked for */
};

/* Connects and binds the seat and the manager; on failure says why on standard error and
 * returns 0. */
int bl_connect_virtual_input(struct bl_virtual_input* input,
                             const struct wl_interface* manager_interface, const char* what);
uint32_t bl_now_ms(void);
/* Writes a line on standard output at once: the test reads it as the client's answer. */
void bl_answer(const char* line);
