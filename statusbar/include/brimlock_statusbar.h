/* The status panel library: the tray icon and its drop-down panel, driven by a host process.
 *
 * Create returns a handle owning one reference to the panel's controller; dispose gives it
 * back. Create and dispose may be called from any thread and return once the step has run on
 * the library's UI thread; update copies the JSON text and returns at once, and documents are
 * applied on the UI thread one at a time, in the order of the calls. Every document is the whole
 * state, so one still waiting when a newer one arrives is dropped: the panel is at most one
 * rebuild behind, and dispose waits for at most one. Callbacks run on the UI thread; a null
 * callback is skipped. Strings handed to callbacks are valid only during the call.
 *
 * The UI thread is the thread of the process's QGuiApplication when there is one; otherwise the
 * library starts a thread of its own for it. Never call create or dispose from a thread that
 * the UI thread is waiting for.
 */
#ifndef BRIMLOCK_STATUSBAR_H
#define BRIMLOCK_STATUSBAR_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*bl_statusbar_refresh_cb)(void);
typedef void (*bl_statusbar_show_cb)(void);
typedef void (*bl_statusbar_open_hide_cb)(void);
typedef void (*bl_statusbar_quit_cb)(void);
/* The chosen provider-filter identifier, NUL-terminated UTF-8. */
typedef void (*bl_statusbar_select_provider_cb)(const char* provider);
/* The account identifier, NUL-terminated UTF-8. */
typedef void (*bl_statusbar_refresh_account_cb)(const char* account);

/* Builds the status item and the (hidden) panel. Returns null when that is impossible. */
void* bl_statusbar_create(bl_statusbar_refresh_cb on_refresh, bl_statusbar_show_cb on_show,
                          bl_statusbar_open_hide_cb on_open_hide, bl_statusbar_quit_cb on_quit,
                          bl_statusbar_select_provider_cb on_select_provider,
                          bl_statusbar_refresh_account_cb on_refresh_account);

/* Hands over a state document: NUL-terminated UTF-8 JSON; null stands for "{}". A null handle
 * is ignored. */
void bl_statusbar_update(void* handle, const char* json);

/* Removes the status item, closes the panel and gives up the handle. A null handle is ignored;
 * call at most once per handle. */
void bl_statusbar_dispose(void* handle);

#ifdef __cplusplus
}
#endif

#endif
