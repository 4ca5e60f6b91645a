#pragma once

#include <cstdint>
#include <string>

namespace Kavro
{

// Tells a game's author on stderr what failed and why ("orvane: <what>: <reason>"): one line per what,
// the first time only, so a script retrying every frame does not flood the terminal.
void ReportFailure(const std::string& what, const std::string& reason);
// The same for a file the game asked for that could not be used: what is "cannot load "name"".
void ReportLoadFailure(const std::string& name, const std::string& reason);
// The line of ReportFailure every time it is asked for: for a refusal a game meets once in a while (at its
// start, after each soft reset), which must not go quiet the second time.
void ReportEachFailure(const std::string& what, const std::string& reason);
// The reason for refusing a picture of width x height (a file's, a movie's frame, a render target): empty (less
// than a pixel a side), or larger than the largest picture.
std::string ExplainPictureSize(int64_t width, int64_t height);
// The same against a smaller bound of maxPixels in all, the largest picture that what ("saveImage writes")
// takes.
std::string ExplainPictureSize(int64_t width, int64_t height, int64_t maxPixels, const std::string& what);
// The reason for refusing a file of size bytes used as a what ("picture", "script") of at most limit bytes.
std::string ExplainFileSize(uint64_t size, int64_t limit, const std::string& what);
// Why a plain file cannot be read, naming its full path: missing, not a file, or the system's reason.
std::string ExplainMissingPlainFile(const char* path);
// Why a file could not be written at path, naming its full path: no such folder, a folder in its place, or
// else writerError (the system's reason, as the writer gave it).
std::string ExplainUnwritableFile(const char* path, const std::string& writerError);

} // namespace Kavro
