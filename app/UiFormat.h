// Fills the one printf-style conversion of an interface text ("%d", "%s") with an
// argument that is already text, so that a translated format can never be handed to
// printf with the wrong kind of argument.
#pragma once

#include <string>

// Replaces the first conversion of `format` with `argument` and every "%%" with "%".
// A format without a conversion comes back with only "%%" folded.
std::wstring FormatUiText(const std::wstring& format, const std::wstring& argument);
