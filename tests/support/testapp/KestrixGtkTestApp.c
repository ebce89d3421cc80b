/* The GTK 3 counterpart of KestrixTestApp, since most Linux applications are GTK ones: a window with an
 * entry, a text view and an Edit menu (the second menu, after File) with Cut, Copy, Paste and Select All on
 * their standard shortcuts. The same options and the same output:
 *
 *   KestrixGtkTestApp [--title T] [--line TEXT] [--text TEXT] [--focus line|text] [--select-all]
 *                     [--no-primary] [--no-copy]
 *
 * Only this one has the last two, which play an application that a reader can get nothing from but its
 * clipboard (its text view never takes the PRIMARY selection) or nothing at all (its Copy copies
 * nothing); with NO_AT_BRIDGE=1 it is off the accessibility bus too.
 *
 * Once its window is shown and focused it prints "text-frame X Y W H" (its text view on the screen) and
 * "ready <window id>"; every change to the text view's
 * contents is printed as "text <contents with newlines as \n>". */

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <stdio.h>
#include <string.h>

static gchar *opt_title = NULL;
static gchar *opt_line = NULL;
static gchar *opt_text = NULL;
static gchar *opt_focus = NULL;
static gboolean opt_select_all = FALSE;
static gboolean opt_no_primary = FALSE;
static gboolean opt_no_copy = FALSE;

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

/* "<name> x y width height": where a widget is on the screen, for tests that cannot ask the
 * accessibility bus. */
static void say_frame(const char *name, GtkWidget *widget)
{
    int ox = 0, oy = 0, x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_widget), &ox, &oy);
    gtk_widget_translate_coordinates(widget, window_widget, 0, 0, &x, &y);
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s %d %d %d %d", name, ox + x, oy + y,
             gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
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
             (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(window_widget)));
    say(buffer);
}

static void on_active_changed(GObject *object, GParamSpec *spec, gpointer data)
{
    (void)spec;
    (void)data;
    if (gtk_window_is_active(GTK_WINDOW(object)))
        announce();
}

static gboolean announce_anyway(gpointer data)
{
    (void)data;
    announce();
    return G_SOURCE_REMOVE;
}

static void on_text_changed(GtkTextBuffer *buffer, gpointer data)
{
    (void)data;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    GString *line = g_string_new("text ");
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            g_string_append(line, "\\n");
        else
            g_string_append_c(line, *p);
    }
    say(line->str);
    g_string_free(line, TRUE);
    g_free(text);
}

/* Run before the text view's own handler: with --no-copy, copying does nothing. */
static void on_copy_clipboard(GtkWidget *widget, gpointer data)
{
    (void)data;
    g_signal_stop_emission_by_name(widget, "copy-clipboard");
}

/* The focused field's clipboard command, as the Qt application's Edit menu does it. */
static void edit_command(GtkMenuItem *item, gpointer data)
{
    (void)item;
    const char *command = data;
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(window_widget));
    if (focus == line_widget || focus == text_widget)
        g_signal_emit_by_name(focus, command);
}

static void select_all(GtkMenuItem *item, gpointer data)
{
    (void)item;
    (void)data;
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(window_widget));
    if (focus == line_widget) {
        gtk_editable_select_region(GTK_EDITABLE(line_widget), 0, -1);
    } else if (focus == text_widget) {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gtk_text_buffer_select_range(buffer, &start, &end);
    }
}

static GtkWidget *add_item(GtkWidget *menu, GtkAccelGroup *accel, const char *label, guint key,
                           GdkModifierType modifiers, GCallback callback, gpointer data)
{
    GtkWidget *item = gtk_menu_item_new_with_mnemonic(label);
    if (key)
        gtk_widget_add_accelerator(item, "activate", accel, key, modifiers, GTK_ACCEL_VISIBLE);
    g_signal_connect(item, "activate", callback, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

static void quit_app(GtkMenuItem *item, gpointer data)
{
    (void)item;
    g_application_quit(G_APPLICATION(data));
}

static void activate(GtkApplication *app, gpointer data)
{
    (void)data;
    window_widget = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window_widget), opt_title ? opt_title : "Kestrix Test App");
    gtk_window_set_default_size(GTK_WINDOW(window_widget), 640, 400);
    gtk_window_move(GTK_WINDOW(window_widget), 100, 100);

    GtkAccelGroup *accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_widget), accel);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget *bar = gtk_menu_bar_new();
    GtkWidget *file_item = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget *file_menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(file_item), file_menu);
    add_item(file_menu, accel, "_Quit", GDK_KEY_q, GDK_CONTROL_MASK, G_CALLBACK(quit_app), app);
    GtkWidget *edit_item = gtk_menu_item_new_with_mnemonic("_Edit");
    GtkWidget *edit_menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(edit_item), edit_menu);
    add_item(edit_menu, accel, "Cu_t", GDK_KEY_x, GDK_CONTROL_MASK, G_CALLBACK(edit_command),
             "cut-clipboard");
    add_item(edit_menu, accel, "_Copy", GDK_KEY_c, GDK_CONTROL_MASK, G_CALLBACK(edit_command),
             "copy-clipboard");
    add_item(edit_menu, accel, "_Paste", GDK_KEY_v, GDK_CONTROL_MASK, G_CALLBACK(edit_command),
             "paste-clipboard");
    add_item(edit_menu, accel, "Select _All", GDK_KEY_a, GDK_CONTROL_MASK, G_CALLBACK(select_all), NULL);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), file_item);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), edit_item);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

    line_widget = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(line_widget), opt_line ? opt_line : "");
    atk_object_set_name(gtk_widget_get_accessible(line_widget), "Line");
    gtk_box_pack_start(GTK_BOX(box), line_widget, FALSE, FALSE, 0);

    GtkWidget *scroll = gtk_scrolled_window_new(NULL, NULL);
    text_widget = gtk_text_view_new();
    atk_object_set_name(gtk_widget_get_accessible(text_widget), "Text");
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_widget));
    gtk_text_buffer_set_text(buffer, opt_text ? opt_text : "", -1);
    g_signal_connect(buffer, "changed", G_CALLBACK(on_text_changed), NULL);
    gtk_container_add(GTK_CONTAINER(scroll), text_widget);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_widget), box);

    g_signal_connect(window_widget, "notify::is-active", G_CALLBACK(on_active_changed), NULL);
    if (opt_no_copy)
        g_signal_connect(text_widget, "copy-clipboard", G_CALLBACK(on_copy_clipboard), NULL);
    gtk_widget_show_all(window_widget);
    /* The text view adds the PRIMARY selection when it is realized, so it is taken away after that. */
    if (opt_no_primary)
        gtk_text_buffer_remove_selection_clipboard(
            buffer, gtk_widget_get_clipboard(text_widget, GDK_SELECTION_PRIMARY));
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
    if (gtk_window_is_active(GTK_WINDOW(window_widget)))
        announce();
    g_timeout_add(1500, announce_anyway, NULL);
}

int main(int argc, char **argv)
{
    static GOptionEntry entries[] = {
        {"title", 0, 0, G_OPTION_ARG_STRING, &opt_title, "Window title", "T"},
        {"line", 0, 0, G_OPTION_ARG_STRING, &opt_line, "Entry text", "TEXT"},
        {"text", 0, 0, G_OPTION_ARG_STRING, &opt_text, "Text view text", "TEXT"},
        {"focus", 0, 0, G_OPTION_ARG_STRING, &opt_focus, "line or text", "WHICH"},
        {"select-all", 0, 0, G_OPTION_ARG_NONE, &opt_select_all, "Select all of the focused field", NULL},
        {"no-primary", 0, 0, G_OPTION_ARG_NONE, &opt_no_primary, "Never take the PRIMARY selection", NULL},
        {"no-copy", 0, 0, G_OPTION_ARG_NONE, &opt_no_copy, "Copying from the text view copies nothing", NULL},
        {NULL, 0, 0, 0, NULL, NULL, NULL}};
    GError *error = NULL;
    GOptionContext *context = g_option_context_new(NULL);
    g_option_context_add_main_entries(context, entries, NULL);
    g_option_context_add_group(context, gtk_get_option_group(TRUE));
    if (!g_option_context_parse(context, &argc, &argv, &error)) {
        fprintf(stderr, "%s\n", error->message);
        return 2;
    }
    g_option_context_free(context);
    g_set_prgname("KestrixGtkTestApp");
    GtkApplication *app = gtk_application_new("org.kestrix.GtkTestApp", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
    /* The options were taken above; GApplication sees only the program name. */
    const int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    return status;
}
