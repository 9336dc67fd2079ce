// nvfeed /utf8: the input, UTF-8, converted into the ANSI code page before it
// is handed to the editor, so that the editor gets the same characters in its
// own code page. Strict: input that is no UTF-8, or a character the code page
// lacks, ends the run with a report that names it and where, and nothing is
// delivered; never a default character or a look-alike in its place.
#pragma once

#include "piece_text.h"

/// Converts `input` (UTF-8, a byte-order mark at its start dropped) into
/// `*text`, in the ANSI code page, giving `input`'s pieces back as they are
/// converted, so that the two together take about one copy of the text.
/// Raises a failure where the input is no UTF-8 or holds a character that the
/// code page lacks.
void ConvertUtf8Input(PieceText &input, PieceText *text);
