// Font set-up shared by the panel, its tools and its tests.
#pragma once

namespace kdx {

// The screens ask for "Droid Sans". Where it is not installed, Open Sans
// stands in for the text and DejaVu Sans supplies the arrows and the block
// glyph Open Sans lacks. Call once, after the application object exists.
void installFontSubstitutes();

}  // namespace kdx
