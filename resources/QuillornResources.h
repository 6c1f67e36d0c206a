// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The pictures compiled into the program (quillorn.qrc):
// :/icons/quillorn.svg, :/icons/quillorn-NN.png (16 to 256), :/pictures/credits.jpg.
namespace QuillornResources {

// Registers the resources. Needed wherever they reach the program through a
// static library, whose unreferenced objects the linker would drop.
void init();

// The window icon, built from the PNG sizes so that no SVG plugin is needed.
QIcon windowIcon();

} // namespace QuillornResources
