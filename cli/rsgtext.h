// The text of a ".rsg" signature file read back, apart from the file itself,
// so that it can be tried on any bytes.
#pragma once

#include <string>

// The digits behind the label of a ".rsg" file's text: the label "rsg: " as
// written now (translated) or untranslated, then one or more decimal digits
// and nothing else. A single line end after the digits ("\n" or "\r\n") is
// forgiven. False for any other text, `digits` then untouched.
bool parsersg(const std::string& text, std::string& digits);
