# Writes the file named by the argument through the system's cairo library (ctypes): a
# page with a linear gradient, one with a radial gradient, one with a mesh
# gradient of two patches, and one filled with a repeated surface pattern.
import ctypes
import sys

c = ctypes.CDLL('libcairo.so.2')
c.cairo_pdf_surface_create.restype = ctypes.c_void_p
c.cairo_create.restype = ctypes.c_void_p
c.cairo_create.argtypes = [ctypes.c_void_p]
for name in ('cairo_pattern_create_linear', 'cairo_pattern_create_radial',
             'cairo_pattern_create_mesh', 'cairo_pattern_create_for_surface',
             'cairo_image_surface_create'):
    getattr(c, name).restype = ctypes.c_void_p
D = ctypes.c_double
V = ctypes.c_void_p
c.cairo_pdf_surface_create.argtypes = [ctypes.c_char_p, D, D]
c.cairo_pattern_create_linear.argtypes = [D, D, D, D]
c.cairo_pattern_create_radial.argtypes = [D, D, D, D, D, D]
c.cairo_pattern_add_color_stop_rgb.argtypes = [V, D, D, D, D]
c.cairo_set_source.argtypes = [V, V]
c.cairo_rectangle.argtypes = [V, D, D, D, D]
c.cairo_fill.argtypes = [V]
c.cairo_paint.argtypes = [V]
c.cairo_show_page.argtypes = [V]
c.cairo_mesh_pattern_begin_patch.argtypes = [V]
c.cairo_mesh_pattern_end_patch.argtypes = [V]
c.cairo_mesh_pattern_move_to.argtypes = [V, D, D]
c.cairo_mesh_pattern_line_to.argtypes = [V, D, D]
c.cairo_mesh_pattern_curve_to.argtypes = [V, D, D, D, D, D, D]
c.cairo_mesh_pattern_set_corner_color_rgb.argtypes = [V, ctypes.c_uint, D, D, D]
c.cairo_pattern_set_extend.argtypes = [V, ctypes.c_int]
c.cairo_image_surface_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
c.cairo_pattern_create_for_surface.argtypes = [V]
c.cairo_set_source_rgb.argtypes = [V, D, D, D]
c.cairo_destroy.argtypes = [V]
c.cairo_surface_finish.argtypes = [V]
c.cairo_surface_destroy.argtypes = [V]
c.cairo_pdf_surface_create_for_stream = None
c.cairo_recording_surface_create.restype = ctypes.c_void_p
c.cairo_recording_surface_create.argtypes = [ctypes.c_int, V]

surface = c.cairo_pdf_surface_create(sys.argv[1].encode(), 300.0, 300.0)
cr = c.cairo_create(surface)

p = c.cairo_pattern_create_linear(30, 0, 270, 0)
c.cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0)
c.cairo_pattern_add_color_stop_rgb(p, 0.5, 0, 1, 0)
c.cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1)
c.cairo_set_source(cr, p)
c.cairo_rectangle(cr, 30, 40, 240, 200)
c.cairo_fill(cr)
c.cairo_show_page(cr)

p = c.cairo_pattern_create_radial(120, 150, 10, 150, 150, 100)
c.cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 0)
c.cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1)
c.cairo_pattern_set_extend(p, 2)  # reflect
c.cairo_set_source(cr, p)
c.cairo_rectangle(cr, 20, 20, 260, 260)
c.cairo_fill(cr)
c.cairo_show_page(cr)

p = c.cairo_pattern_create_mesh()
for x0, colours in ((40, ((1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0))),
                    (150, ((0, 1, 1), (1, 0, 1), (1, 1, 1), (0, 0, 0)))):
    c.cairo_mesh_pattern_begin_patch(p)
    c.cairo_mesh_pattern_move_to(p, x0, 50)
    c.cairo_mesh_pattern_curve_to(p, x0 + 30, 30, x0 + 70, 70, x0 + 100, 50)
    c.cairo_mesh_pattern_line_to(p, x0 + 100, 250)
    c.cairo_mesh_pattern_line_to(p, x0, 250)
    for i, col in enumerate(colours):
        c.cairo_mesh_pattern_set_corner_color_rgb(p, i, *col)
    c.cairo_mesh_pattern_end_patch(p)
c.cairo_set_source(cr, p)
c.cairo_paint(cr)
c.cairo_show_page(cr)

tile = c.cairo_recording_surface_create(1, None)
tcr = c.cairo_create(tile)
c.cairo_set_source_rgb(tcr, 0, 0.5, 1)
c.cairo_rectangle(tcr, 0, 0, 10, 10)
c.cairo_fill(tcr)
lin = c.cairo_pattern_create_linear(10, 0, 20, 0)
c.cairo_pattern_add_color_stop_rgb(lin, 0, 1, 0, 0)
c.cairo_pattern_add_color_stop_rgb(lin, 1, 0, 1, 0)
c.cairo_set_source(tcr, lin)
c.cairo_rectangle(tcr, 10, 10, 10, 10)
c.cairo_fill(tcr)
c.cairo_destroy(tcr)
p = c.cairo_pattern_create_for_surface(tile)
c.cairo_pattern_set_extend(p, 1)  # repeat
c.cairo_set_source(cr, p)
c.cairo_rectangle(cr, 30, 30, 240, 240)
c.cairo_fill(cr)
c.cairo_show_page(cr)

c.cairo_destroy(cr)
c.cairo_surface_finish(surface)
c.cairo_surface_destroy(surface)
