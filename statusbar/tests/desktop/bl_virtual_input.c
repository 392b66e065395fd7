/*
 * Connects a test client to the compositor and collects the seat and the one device manager it
 * needs. The registry callbacks write into the caller's struct through a binding that pairs it
 * with the wanted interface, so one routine serves different kinds of device. Connecting has to
 * come first, because device requests need both objects.
 */
#include "bl_virtual_input.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

struct binding {
    struct bl_virtual_input* input;
    const struct wl_interface* manager_interface;
};

/* Keeps the first seat announced and skips later ones; both binds ask for version 1, whatever
   version is advertised. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)version;
    struct binding* b = data;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !b->input->seat)
        b->input->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, b->manager_interface->name) == 0)
        b->input->manager = wl_registry_bind(registry, name, b->manager_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int bl_connect_virtual_input(struct bl_virtual_input* input,
                             const struct wl_interface* manager_interface, const char* what) {
    memset(input, 0, sizeof *input);
    input->display = wl_display_connect(NULL);
    if (!input->display) {
        fprintf(stderr, "no Wayland display\n");
        return 0;
    }
    struct binding b = {input, manager_interface};
    struct wl_registry* registry = wl_display_get_registry(input->display);
    wl_registry_add_listener(registry, &registry_listener, &b);
    /* The globals arrive as events, so seat and manager stay null until this roundtrip has
       dispatched them. */
    wl_display_roundtrip(input->display);
    wl_registry_destroy(registry);
    if (!input->manager || !input->seat) {
        fprintf(stderr, "the compositor has no virtual %s\n", what);
        return 0;
    }
    return 1;
}

uint32_t bl_now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    /* 12 s and 345678901 ns give 12345; the cast wraps after about 49.7 days. */
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

void bl_answer(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}
