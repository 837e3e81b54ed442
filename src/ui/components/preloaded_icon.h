// SPDX-License-Identifier: GPL-3.0-or-later
// Icons drawn into pixmaps once, at start-up. A theme icon reads its file
// from the disk whenever it is drawn at a size for the first time (and
// looks the file up again when its cache lets it go), which would put disk
// reads on the GUI thread whenever a screen opens; a preloaded icon holds
// its drawings in memory and scales the nearest one for any other size.
#pragma once

#include <QIcon>
#include <QList>

namespace kelvara::PreloadedIcon {

// `source` drawn now at each of `sides` (in points, square) at each of
// `scales` (device pixels per point, 1 to 3), in its off and on states; its
// available sizes are the source's. A size asked for later is scaled from
// the drawing of the same side in points nearest above it. A null source
// gives a null icon.
QIcon of(const QIcon& source, const QList<int>& sides, const QList<int>& scales);

// The device pixels per point of the densest screen, rounded up (1 to 3).
int screenScale();

}  // namespace kelvara::PreloadedIcon
