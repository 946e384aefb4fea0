// Limits and test hooks of the whole-buffer filters on CPdfStream
// (CPdfStream::Inflate, Deflate and Decode85 are declared with the class).
#pragma once

#include <cstdint>

class CPdfStream;

// Largest output one FlateDecode step may produce. Real page contents, fonts
// and images stay far below it; above it the data is taken for a
// decompression bomb and Inflate raises "Failed to inflate data".
constexpr int64_t kMaxInflatedSize = int64_t{256} << 20;

// CPdfStream::Inflate with another output limit per FlateDecode step, for
// tests and fuzzing; Inflate() uses kMaxInflatedSize.
void InflateStream(CPdfStream& stream, int64_t maxInflatedSize);
