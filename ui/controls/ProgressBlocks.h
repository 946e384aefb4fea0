// Geometry of the block progress bar, apart from its painting so that it can be
// checked without a window.
#pragma once

// Number of whole blocks to draw for `percent` (clamped to 0..100) in a client area
// `clientWidth` wide: as many blocks of `blockWidth` with `spacing` between them as
// fit between the two margins, scaled by the percentage. No block bitmap (width 0)
// means no blocks.
int CountProgressBlocks(int clientWidth, int blockWidth, int spacing, int margin, int percent);
