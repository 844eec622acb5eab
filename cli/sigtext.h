// The text of a signature file read back, apart from the file itself, so that
// it can be tried on any bytes.
#pragma once

#include <string>

// The digits behind the label of a signature file's text: the label as the
// hash command writes it now (translated) or untranslated, then one or more
// decimal digits and nothing else. A single line end after the digits ("\n"
// or "\r\n") is forgiven (an editor may have added it). False for any other
// text, `digits` then untouched.
bool parsesignature(const std::string& text, std::string& digits);
