/* The SVG module: librsvg behind the small C interface of svg_module_abi.h. */
#include "formats/svg_module/svg_module_abi.h"
#include "formats/svg_module/svg_scripting.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

struct MefaSvgDocument {
  RsvgHandle* handle;
};

static void Say(char* message, size_t message_size, const char* text) {
  if (message_size > 0) snprintf(message, message_size, "%s", text ? text : "");
}

/* A hostile document can make librsvg and its libraries warn a great deal;
   the program reports failures itself. */
static void Quiet(const gchar* domain, GLogLevelFlags level, const gchar* text, gpointer data) {
  (void)domain, (void)level, (void)text, (void)data;
}

static int UsableLength(double value) { return isfinite(value) && value > 0; }

static int Open(const uint8_t* data, size_t size, const char* base_path, MefaSvgDocument** document, double* width,
                double* height, char* message, size_t message_size) {
  *document = NULL;
  g_log_set_default_handler(Quiet, NULL);
  /* Local files only: no virtual file system modules that could reach
     remote mounts or a session bus. Effective before GIO's first use. */
  g_setenv("GIO_USE_VFS", "local", TRUE);
  GInputStream* stream = g_memory_input_stream_new_from_data(data, (gssize)size, NULL);
  GFile* base = g_file_new_for_path(base_path);
  GError* error = NULL;
  /* No RSVG_HANDLE_FLAG_UNLIMITED: librsvg keeps its limits on elements,
     references and XML depth, and loads hrefs only from the base file's
     folder and below. */
  RsvgHandle* handle = rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, NULL, &error);
  g_object_unref(base);
  g_object_unref(stream);
  if (!handle) {
    Say(message, message_size, error ? error->message : "not an SVG document");
    if (error) g_error_free(error);
    return MEFA_SVG_INVALID;
  }
  rsvg_handle_set_dpi(handle, 96.0);

  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !UsableLength(w) || !UsableLength(h)) {
    /* Width and height relative or missing: the viewBox gives the shape. */
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width_length, height_length;
    RsvgRectangle viewbox = {0, 0, 0, 0};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width_length, &has_height, &height_length,
                                         &has_viewbox, &viewbox);
    w = viewbox.width;
    h = viewbox.height;
    if (!has_viewbox || !UsableLength(w) || !UsableLength(h)) {
      g_object_unref(handle);
      Say(message, message_size, "no usable size");
      return MEFA_SVG_NO_SIZE;
    }
  }
  MefaSvgDocument* made = g_try_new0(MefaSvgDocument, 1);
  if (!made) {
    g_object_unref(handle);
    Say(message, message_size, "Out of memory");
    return MEFA_SVG_FAILED;
  }
  made->handle = handle;
  *document = made;
  *width = w;
  *height = h;
  return MEFA_SVG_OK;
}

static int Render(MefaSvgDocument* document, int side, double x, double y, double w, double h, uint8_t* pixels,
                  char* message, size_t message_size) {
  if (side <= 0 || side > 4096) {
    Say(message, message_size, "bad size");
    return MEFA_SVG_FAILED;
  }
  memset(pixels, 0, (size_t)side * (size_t)side * 4);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, side, side, 4 * side);
  cairo_t* cr = cairo_create(surface);
  /* Nothing outside the viewport shows, as in a browser; a document that
     draws beyond its bounds does not fill the icon's transparent margins. */
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  RsvgRectangle viewport = {x, y, w, h};
  GError* error = NULL;
  int status = MEFA_SVG_OK;
  if (!rsvg_handle_render_document(document->handle, cr, &viewport, &error)) {
    Say(message, message_size, error ? error->message : "rendering failed");
    status = MEFA_SVG_FAILED;
  } else if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    Say(message, message_size, cairo_status_to_string(cairo_status(cr)));
    status = MEFA_SVG_FAILED;
  }
  if (error) g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return status;
}

static void Close(MefaSvgDocument* document) {
  if (!document) return;
  g_object_unref(document->handle);
  g_free(document);
}

__attribute__((visibility("default"))) const MefaSvgModule* mefa_svg_module_v1(void) {
  static const MefaSvgModule module = {MEFA_SVG_ABI_VERSION, sizeof(MefaSvgModule), Open, Render, Close,
                                       MefaCheckSvgScripting};
  return &module;
}
