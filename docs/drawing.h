// Drawings: SVG images and ASCII DXF files read into lines and texts, and a
// text-art preview of them. Pure: any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docs/document.h"

// SVG: lines, polylines, polygons, rectangles, circles, ellipses and paths
// (curves flattened), with their transforms; <text> with its anchor. No
// outside reads, no entity expansion. Bytes that aren't SVG give an empty
// Drawing.
Drawing svg_read(std::string_view bytes);
// ASCII DXF through dxflib: lines, polylines, arcs, circles, splines (through
// their points), texts; y_up is set. An empty Drawing when nothing is read.
Drawing dxf_read(std::string_view bytes);

// A preview `width` characters wide (at least 8), the height following the
// drawing's shape at two rows per character width; lines drawn with
// characters, texts written at their anchors.
std::vector<std::string> drawing_preview(const Drawing& drawing, int width);

// Fill doc (name and kind already set) from SVG (dxf false) or DXF bytes: one
// page "Page 1" with the drawing's texts, one per line, as its text and the
// preview at the width; info "lines" (the number of polylines), "width" and
// "height": an SVG's own size (its width and height, a number for pixels or a
// text with its unit such as "210mm", else its viewBox), else the bounding
// box's; an SVG's <title> as info "title". Nothing drawn gives doc.error.
void drawing_read(Document& doc, std::string_view bytes, bool dxf, int preview_width);
