/* The GTK 4 counterpart of KestrixGtkTestApp: the newer toolkit serves its accessibility tree itself,
 * with other roles, states and costs than GTK 3's bridge. A window with an entry above a text view, the
 * same options and the same output:
 *
 *   KestrixGtk4TestApp [--title T] [--line TEXT] [--text TEXT] [--focus line|text] [--select-all]
 *
 * GTK 4 has no menu bar of plain widgets; the Edit commands are the text widgets' own (their context
 * menus and the standard shortcuts).
 *
 * Once its window is shown and focused it prints "text-frame X Y W H" (its text view on the screen) and
 * "ready <window id>"; every change to the text view's contents is printed as "text <contents with
 * newlines as \n>", and every change to the entry's as "line <contents>". */

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <stdio.h>
#include <string.h>

static gchar *opt_title = NULL;
static gchar *opt_line = NULL;
static gchar *opt_text = NULL;
static gchar *opt_focus = NULL;
static gboolean opt_select_all = FALSE;

static GtkWidget *window_widget;
static GtkWidget *line_widget;
static GtkWidget *text_widget;
static gboolean announced = FALSE;

static void say(const char *line)
{
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

static void say_escaped(const char *prefix, const char *text)
{
    GString *line = g_string_new(prefix);
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            g_string_append(line, "\\n");
        else
            g_string_append_c(line, *p);
    }
    say(line->str);
    g_string_free(line, TRUE);
}

/* "<name> x y width height": where a widget is on the screen. GTK 4 keeps no screen positions, so the X
 * server places the surface and the surface's transform places the window's content in it. */
static void say_frame(const char *name, GtkWidget *widget)
{
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window_widget));
    Display *display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window_widget));
    Window child = 0;
    int ox = 0, oy = 0;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &ox,
                          &oy, &child);
    double sx = 0, sy = 0, x = 0, y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window_widget), &sx, &sy);
    gtk_widget_translate_coordinates(widget, window_widget, 0, 0, &x, &y);
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s %d %d %d %d", name, ox + (int)(sx + x), oy + (int)(sy + y),
             gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    say(buffer);
}

static void announce(void)
{
    if (announced)
        return;
    announced = TRUE;
    say_frame("text-frame", text_widget);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "ready %lu",
             (unsigned long)gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window_widget))));
    say(buffer);
}

/* Ready once the window is focused and laid out (a frame of no size places nothing), or after 1.5 s
 * without a window manager's say. */
static gboolean announce_when_ready(gpointer data)
{
    static int waited = 0;
    (void)data;
    waited += 50;
    const gboolean laid_out = gtk_widget_get_width(text_widget) > 0;
    if ((laid_out && gtk_window_is_active(GTK_WINDOW(window_widget))) || waited >= 1500) {
        announce();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

static void on_text_changed(GtkTextBuffer *buffer, gpointer data)
{
    (void)data;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    say_escaped("text ", text);
    g_free(text);
}

static void on_line_changed(GtkEditable *editable, gpointer data)
{
    (void)data;
    say_escaped("line ", gtk_editable_get_text(editable));
}

static void activate(GtkApplication *app, gpointer data)
{
    (void)data;
    window_widget = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window_widget), opt_title ? opt_title : "Kestrix Test App");
    gtk_window_set_default_size(GTK_WINDOW(window_widget), 640, 400);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    line_widget = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(line_widget), opt_line ? opt_line : "");
    gtk_accessible_update_property(GTK_ACCESSIBLE(line_widget), GTK_ACCESSIBLE_PROPERTY_LABEL, "Line", -1);
    g_signal_connect(line_widget, "changed", G_CALLBACK(on_line_changed), NULL);
    gtk_box_append(GTK_BOX(box), line_widget);

    GtkWidget *scroll = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroll, TRUE);
    text_widget = gtk_text_view_new();
    gtk_accessible_update_property(GTK_ACCESSIBLE(text_widget), GTK_ACCESSIBLE_PROPERTY_LABEL, "Text", -1);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_widget));
    gtk_text_buffer_set_text(buffer, opt_text ? opt_text : "", -1);
    g_signal_connect(buffer, "changed", G_CALLBACK(on_text_changed), NULL);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), text_widget);
    gtk_box_append(GTK_BOX(box), scroll);
    gtk_window_set_child(GTK_WINDOW(window_widget), box);

    gtk_window_present(GTK_WINDOW(window_widget));

    const gboolean line_focus = opt_focus && strcmp(opt_focus, "line") == 0;
    GtkWidget *focus = line_focus ? line_widget : text_widget;
    gtk_widget_grab_focus(focus);
    if (opt_select_all) {
        if (line_focus) {
            gtk_editable_select_region(GTK_EDITABLE(line_widget), 0, -1);
        } else {
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gtk_text_buffer_select_range(buffer, &start, &end);
        }
    }
    g_timeout_add(50, announce_when_ready, NULL);
}

int main(int argc, char **argv)
{
    static GOptionEntry entries[] = {
        {"title", 0, 0, G_OPTION_ARG_STRING, &opt_title, "Window title", "T"},
        {"line", 0, 0, G_OPTION_ARG_STRING, &opt_line, "Entry text", "TEXT"},
        {"text", 0, 0, G_OPTION_ARG_STRING, &opt_text, "Text view text", "TEXT"},
        {"focus", 0, 0, G_OPTION_ARG_STRING, &opt_focus, "line or text", "WHICH"},
        {"select-all", 0, 0, G_OPTION_ARG_NONE, &opt_select_all, "Select all of the focused field", NULL},
        {NULL, 0, 0, 0, NULL, NULL, NULL}};
    GError *error = NULL;
    GOptionContext *context = g_option_context_new(NULL);
    g_option_context_add_main_entries(context, entries, NULL);
    if (!g_option_context_parse(context, &argc, &argv, &error)) {
        fprintf(stderr, "%s\n", error->message);
        return 2;
    }
    g_option_context_free(context);
    /* The X server is where the tests' clicks and keys arrive, whatever the session offers. */
    gdk_set_allowed_backends("x11");
    g_set_prgname("KestrixGtk4TestApp");
    GtkApplication *app = gtk_application_new("org.kestrix.Gtk4TestApp", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
    /* The options were taken above; GApplication sees only the program name. */
    const int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    return status;
}
