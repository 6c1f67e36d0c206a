#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the committed bitmaps from their SVG sources with ImageMagick.
# The window icon is loaded from the PNGs, so no SVG plugin is needed at run time.
set -eu
cd "$(dirname "$0")"
for n in 16 32 48 64 128 256; do
    convert -background none -density 96 quillorn.svg -resize "${n}x${n}" "PNG32:icons/quillorn-$n.png"
done
convert -background '#f6efdc' credits-art.svg \
    -font Z003-MediumItalic -pointsize 92 -fill '#f2b632' -stroke '#8a5a00' -strokewidth 2 -annotate +22+112 'Tavo' \
    -font DejaVu-Sans -pointsize 11 -stroke none -fill '#c8d3e6' -annotate +26+138 'songs, quills and lists' \
    -quality 90 -strip credits.jpg
