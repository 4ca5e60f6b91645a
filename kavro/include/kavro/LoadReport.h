#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Kavro
{

// Tells a game's author on stderr what failed and why ("orvane: <what>: <reason>"): one line per what and
// reason, the first time only, so a script retrying every frame does not flood the terminal. A name inside
// what is quoted with QuotedName, so that a line stays short whatever a script passed. What is remembered to
// say it once is bounded: a long what or reason by its start, length and hash, and at most a few thousand
// failures (past that they are forgotten together, and a failure may be said once more).
void ReportFailure(const std::string& what, const std::string& reason);
// The same, said once per key rather than per what and reason: for a thing a game may name in several
// spellings that all mean the one thing (a font family, whose case and blanks fontconfig ignores).
void ReportFailureOnce(const std::string& key, const std::string& what, const std::string& reason);
// The same for a file the game asked for that could not be used, once per name: what is "cannot load "name"",
// the name cut as QuotedName cuts it but remembered whole (by its hash), so that two long names that start
// alike are both said.
void ReportLoadFailure(const std::string& name, const std::string& reason);
// The same with a reason that costs to work out (where the file was looked for): asked only when the line is
// printed.
void ReportLoadFailure(const std::string& name, const std::function<std::string()>& reason);
// The line of ReportFailure every time it is asked for: for a refusal a game meets once in a while (at its
// start, after each soft reset), which must not go quiet the second time. Each of what and reason is cut at
// 4,096 bytes, whatever a caller built them of.
void ReportEachFailure(const std::string& what, const std::string& reason);
// The reason for refusing a picture of width x height (a file's, a movie's frame, a render target): empty (less
// than a pixel a side), or larger than the largest picture.
std::string ExplainPictureSize(int64_t width, int64_t height);
// The same against a smaller bound of maxPixels in all, the largest picture that what ("saveImage writes")
// takes.
std::string ExplainPictureSize(int64_t width, int64_t height, int64_t maxPixels, const std::string& what);
// The reason for refusing a file of size bytes used as a what ("picture", "script") of at most limit bytes.
std::string ExplainFileSize(uint64_t size, int64_t limit, const std::string& what);
// Why a plain file cannot be read, naming its full path: missing, not a file, too long a path, or the system's
// reason.
std::string ExplainMissingPlainFile(const char* path);
// Why a file could not be written at path, naming its full path: no such folder, a folder in its place, or
// else writerError (the system's reason, as the writer gave it).
std::string ExplainUnwritableFile(const char* path, const std::string& writerError);
// Why the system refuses path for its length (PATH_MAX, with the closing zero), in words; empty when it takes it.
std::string ExplainPathLength(const std::string& path);
// The system's reason for a failure (an errno value), in words; running out of open files is named as such,
// with the number the game may hold.
std::string ExplainSystemError(int code);
// full, a path worked out from the path a script gave (made absolute, followed), as a reason names it: whole,
// unless given is longer than a line shows of a name (ShownNameBytes), then cut as ShownName cuts a name; escaped
// as ShownName escapes a name either way.
std::string ShownFullPath(const std::string& given, const std::string& full);

} // namespace Kavro
