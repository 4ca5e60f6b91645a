#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Kavro
{

// A temporary file that a write cut short left and a later write of the same file removed: its name, the name
// of the file being written, and the process that wrote it (which no longer runs).
struct RemovedTemporary
{
    std::string name;
    std::string target;
    long process = 0;
};

// The one way to replace a file. Bytes go to a new temporary file in the target's folder; commit()
// flushes, fsyncs and closes it, then renames it over the target. Until commit() succeeds the old
// file is untouched; after any failure (open, write, flush, fsync, close, rename) the temporary file
// is removed, the old file stays byte-identical, and error() names the path and the system's reason.
//
//     Kavro::SafeFileWriter out;
//     if (out.open(path) < 0 || out.write(data, size) < 0 || out.commit() < 0)
//         report(out.error());
//
// Or in one call: Kavro::WriteFileReplacing(path, data, size, &error).
class SafeFileWriter
{
public:
    SafeFileWriter() = default;
    // An uncommitted file is abandoned: the temporary is removed and the target left alone.
    ~SafeFileWriter() { abandon(); }
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Starts replacing path (a symbolic link is followed). 0 on success, -1 on failure: the folder is
    // not writable, or path exists and is not a regular file. The temporary files that earlier writes of this
    // same file left when their process was killed are removed first (removedTemporaries() lists them); no
    // other file of the folder is touched.
    int open(const std::string& path);
    // Starts replacing the file `name` in the open folder `folder` (the writer keeps a copy of the descriptor)
    // without following a link: a link of that name is refused as anything else that is not a regular file,
    // and one put there meanwhile is replaced, never written through. Nothing is removed: a caller that
    // writes many files into one folder removes their leftovers together (RemoveStaleTemporaries), so the
    // files cost in line with their number. `shown` names the file in error().
    int openIn(int folder, const std::string& name, const std::string& shown);
    // What the last open() removed, each name and target as a path beside the target as given.
    const std::vector<RemovedTemporary>& removedTemporaries() const { return removed_; }
    // Says on the terminal, a line each, what the last open() removed.
    void reportRemovedTemporaries() const;
    bool isOpen() const { return file_ != nullptr; }
    // Writes that would carry the file past that many bytes fail as on a full disk: the failure is kept,
    // commit() refuses, and error() says how large the file may be. No limit until one is set.
    void limitSize(int64_t bytes) { limit_ = bytes; }
    // 0 when every byte was accepted, -1 otherwise; after a failure every later call fails.
    int write(const void* data, size_t size);
    // Pushes buffered bytes to the temporary file; 0 or -1.
    int flush();
    // Moves the write position (whence as for fseek); 0 or -1. A seek flushes the buffer, so a full disk
    // shows here first: the failure is kept and commit() then refuses.
    int seek(int64_t offset, int whence);
    // The write position, -1 when not open. Kept by the writer (a save asks for it between most of its small
    // writes), so it counts only what went through the writer.
    int64_t tell() const;
    // Flush, fsync, close and rename over the target. 0 on success, -1 on failure (nothing replaced). A
    // target that already holds the same bytes is left untouched, unsynced, and that is a success too.
    int commit();
    // Drops the temporary file; the target is left as it was.
    void abandon();
    // What was written must not replace the target (what wrote it failed above the writer): commit() then
    // abandons the file and answers -1. Writes still go on, so a caller that checks each one is not misled.
    void discardAtCommit() { discard_ = true; }

    // The open temporary file, for reading its state; writes and seeks go through the writer so that
    // their failures are kept. Null when not open.
    std::FILE* stream() const { return file_; }
    // "cannot write PATH: reason" for the last failure; empty after success.
    const std::string& error() const { return error_; }

private:
    // Checks the target (through a link at its name or not), removes its own leftovers when asked, then
    // creates the temporary in folder_; 0 or -1.
    int start(bool followLink, bool sweep);
    int fail(const std::string& what, int code);
    // Abandons after a failed step (errno says why); keeps the first failure's reason.
    int abandonFailed(const char* what);

    std::FILE* file_ = nullptr;
    int folder_ = -1;      // the target's folder, open while a file is
    std::string name_;     // the target's name in it
    std::string target_;   // the target as messages name it
    std::string temporary_; // the temporary's name in folder_
    std::string error_;
    bool failed_ = false;
    int64_t limit_ = INT64_MAX;
    int64_t position_ = 0;
    bool discard_ = false;
    std::vector<RemovedTemporary> removed_;
};

// From HoldNewFileSyncs() until SyncHeldFiles(), a commit that creates a file (it replaces nothing, so
// no old file can be lost) renames it into place at once and leaves its fsyncs for SyncHeldFiles(): a
// program holds them until its first frame is out. A commit that replaces a file syncs before its rename
// as always.
void HoldNewFileSyncs();
// Syncs the files whose syncs were held, and ends the holding.
void SyncHeldFiles();

// Removes from the open folder the temporary files that writes of the files `names` (in that folder) left when
// their process was killed midway, as open() does for its one file: "<name>.tmp<process>-<n>", the name cut as
// the writer cuts it, of a process that no longer runs. A file of any other name stays, however alike it looks.
// The folder is listed once whatever the count of names. Answers what was removed.
std::vector<RemovedTemporary> RemoveStaleTemporaries(int folder, const std::vector<std::string>& names);
// Why a temporary file was removed, in words: "left by a write of NAME that was cut short (...)".
std::string ExplainRemovedTemporary(const RemovedTemporary& removed);

// Replaces path with the bytes through SafeFileWriter. 0 on success; -1 with the reason in *error.
int WriteFileReplacing(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

} // namespace Kavro
