#include "kavro/SafeFileWriter.h"

#include "SafeFileFaults.h"

#include "kavro/LoadReport.h"
#include "kavro/PrintableName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Kavro
{

namespace SafeFileFaults
{

namespace
{
std::atomic<int> armedStep{None};
std::atomic<int> armedError{0};
} // namespace

void failNext(Step step, int error)
{
    armedError = error;
    armedStep = step;
}

int take(Step step)
{
    int expected = step;
    if (step == None || !armedStep.compare_exchange_strong(expected, None))
        return 0;
    return armedError;
}

} // namespace SafeFileFaults

namespace
{

// Runs a step (true when it failed, errno set); an armed test failure replaces the step.
template <typename Step>
bool Fails(SafeFileFaults::Step step, Step run)
{
    if (const int injected = SafeFileFaults::take(step))
    {
        errno = injected;
        return true;
    }
    return run();
}

// Where a write to path really lands: a symbolic link is replaced at what it points to.
std::string ResolveTarget(const std::string& path)
{
    std::error_code code;
    if (!std::filesystem::is_symlink(path, code))
        return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, code);
    return code ? path : resolved.string();
}

// The longest file name the folder takes.
size_t LongestName(int folder)
{
    const long longest = ::fpathconf(folder, _PC_NAME_MAX);
    return longest > 0 ? size_t(longest) : size_t(NAME_MAX);
}

// What of the target's name begins its temporary's name when the suffix is `suffix` bytes long: all of it, or
// as much as fits in a file name, cut where a character starts.
std::string_view TemporaryStem(std::string_view name, size_t longest, size_t suffix)
{
    return CutText(name, longest > suffix ? longest - suffix : 1);
}

// A new file in folder beside the target `name` that nobody else has opened, its name in `temporary`; -1 with
// errno set on failure. Named "<name>.tmp<pid>-<n>", the target's name cut where a character starts when the
// whole would not fit in a file name: a target's name may be as long as names go.
int CreateTemporary(int folder, const std::string& name, std::string& temporary)
{
    static std::atomic<unsigned> counter{0};
    const size_t longest = LongestName(folder);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string suffix = ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const std::string candidate = std::string(TemporaryStem(name, longest, suffix.size())) + suffix;
        const int fd = ::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            temporary = candidate;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A name of the form "<stem>.tmp<pid>-<n>": where its suffix starts and the process that wrote it; a process
// of 0 for a name of another kind.
struct TemporaryName
{
    size_t suffix = 0;
    long process = 0;
};

TemporaryName ParseTemporary(std::string_view name)
{
    const size_t tmp = name.rfind(".tmp");
    if (tmp == 0 || tmp == std::string_view::npos)
        return {};
    const std::string_view rest = name.substr(tmp + 4);
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789-") != std::string_view::npos ||
        rest.find('-', dash + 1) != std::string_view::npos)
        return {};
    // Numbers as a write spells them: no leading zero, so "x.tmp02024-6" is someone else's file, and a count
    // of at most 20 digits (64 bits).
    const std::string_view counter = rest.substr(dash + 1);
    if (rest[0] == '0' || (counter.size() > 1 && counter[0] == '0') || counter.size() > 20)
        return {};
    const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? TemporaryName{tmp, pid} : TemporaryName{};
}

// The files being written in one folder, by the stems their temporaries begin with. A name that fits beside
// every suffix is its own stem; only a name long enough to be cut has other stems, one for each length of
// suffix met, worked out when one is met.
class TemporaryOwners
{
public:
    TemporaryOwners(const std::vector<std::string>& names, size_t longest) : longest_(longest)
    {
        for (const std::string& name : names)
        {
            whole_.emplace(name, &name);
            if (name.size() + ShortestSuffix > longest)
                cuttable_.push_back(&name);
        }
    }

    // The file whose temporary is named `stem` and a suffix of that many bytes; null when none is.
    const std::string* ownerOf(std::string_view stem, size_t suffix)
    {
        if (stem.size() + suffix > longest_)
            return nullptr;
        const auto whole = whole_.find(stem);
        if (whole != whole_.end() && TemporaryStem(*whole->second, longest_, suffix) == stem)
            return whole->second;
        auto [cut, fresh] = cut_.try_emplace(suffix);
        if (fresh)
            for (const std::string* name : cuttable_)
                cut->second.emplace(TemporaryStem(*name, longest_, suffix), name);
        const auto found = cut->second.find(stem);
        return found == cut->second.end() ? nullptr : found->second;
    }

private:
    static constexpr size_t ShortestSuffix = 7; // ".tmp1-0"
    size_t longest_;
    std::unordered_map<std::string_view, const std::string*> whole_;
    std::vector<const std::string*> cuttable_;
    std::unordered_map<size_t, std::unordered_map<std::string_view, const std::string*>> cut_;
};

bool ProcessGone(long pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Whether the file `name` in folder holds exactly the bytes of the open file `fd`. Only small files are
// compared: reading both costs less than an fsync only while they are small.
bool HoldsTheSameBytes(int folder, const std::string& name, int fd)
{
    constexpr off_t Largest = 1 << 20;
    struct stat written{}, existing{};
    if (::fstat(fd, &written) != 0 || ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(existing.st_mode) || written.st_size != existing.st_size || written.st_size > Largest)
        return false;
    const int other = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (other < 0)
        return false;
    std::string mine(size_t(written.st_size), '\0'), theirs(size_t(written.st_size), '\0');
    const bool same = ::pread(fd, mine.data(), mine.size(), 0) == ssize_t(mine.size()) &&
                      ::pread(other, theirs.data(), theirs.size(), 0) == ssize_t(theirs.size()) && mine == theirs;
    ::close(other);
    return same;
}

// Makes a rename in the open folder durable; the new file is already in place, so a failure is not reported.
void SyncFolder(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void SyncFolderOf(const std::string& path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    SyncFolder(fd);
    ::close(fd);
}

// The syncs of new files left for later, while held.
struct HeldSyncs
{
    std::mutex lock;
    bool holding = false;
    std::vector<std::string> paths;
};

HeldSyncs& Held()
{
    static HeldSyncs held;
    return held;
}

bool SyncsHeld()
{
    std::lock_guard guard(Held().lock);
    return Held().holding;
}

// A file already in place reaching the disk, with its name in its folder; failures are not reported.
void SyncPlacedFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        Fails(SafeFileFaults::Sync, [&] { return ::fsync(fd) != 0; });
        ::close(fd);
    }
    SyncFolderOf(path);
}

// Keeps path for SyncHeldFiles, or syncs it now when the holding ended meanwhile.
void SyncLater(const std::string& path)
{
    {
        std::lock_guard guard(Held().lock);
        if (Held().holding)
        {
            Held().paths.push_back(path);
            return;
        }
    }
    SyncPlacedFile(path);
}

} // namespace

// A write killed midway leaves its "<file>.tmp<pid>-<n>"; the next write of that file removes it. A live
// process's file is left alone (it may be writing right now), and so is every file of another name: the folder
// is the author's, who may keep files named like that.
std::vector<RemovedTemporary> RemoveStaleTemporaries(int folder, const std::vector<std::string>& names)
{
    std::vector<RemovedTemporary> removed;
    const int listed = names.empty() ? -1 : ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries)
    {
        if (listed >= 0)
            ::close(listed);
        return removed;
    }
    TemporaryOwners owners(names, LongestName(folder));
    while (const dirent* entry = ::readdir(entries))
    {
        const std::string_view name = entry->d_name;
        const TemporaryName temporary = ParseTemporary(name);
        if (temporary.process == 0)
            continue;
        const std::string* owner = owners.ownerOf(name.substr(0, temporary.suffix), name.size() - temporary.suffix);
        struct stat status{};
        if (owner && ProcessGone(temporary.process) &&
            ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            ::unlinkat(folder, entry->d_name, 0) == 0)
            removed.push_back(RemovedTemporary{std::string(name), *owner, temporary.process});
    }
    ::closedir(entries);
    std::sort(removed.begin(), removed.end(),
              [](const RemovedTemporary& a, const RemovedTemporary& b) { return a.name < b.name; });
    return removed;
}

std::string ExplainRemovedTemporary(const RemovedTemporary& removed)
{
    return "left by a write of " + removed.target + " that was cut short (its process, " +
           std::to_string(removed.process) + ", no longer runs)";
}

void SafeFileWriter::reportRemovedTemporaries() const
{
    for (const RemovedTemporary& removed : removed_)
        ReportEachFailure("removed " + QuotedName(removed.name), ExplainRemovedTemporary(removed));
}

int SafeFileWriter::fail(const std::string& what, int code)
{
    error_ = "cannot " + what + " " + target_ + ": " + ExplainSystemError(code);
    failed_ = true;
    return -1;
}

int SafeFileWriter::open(const std::string& path)
{
    abandon();
    removed_.clear();
    error_.clear();
    failed_ = false;
    discard_ = false;
    target_ = ResolveTarget(path);
    const std::filesystem::path resolved(target_);
    const std::string parent = resolved.parent_path().string();
    // A path that ends in its folder ("save/", "/") names that folder, which is no regular file.
    name_ = resolved.has_filename() ? resolved.filename().string() : ".";
    folder_ = ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return fail("create a file beside", errno);
    const int started = start(true, true);
    for (RemovedTemporary& removed : removed_)
    {
        removed.name = (resolved.parent_path() / removed.name).string();
        removed.target = target_;
    }
    return started;
}

int SafeFileWriter::openIn(int folder, const std::string& name, const std::string& shown)
{
    abandon();
    removed_.clear();
    error_.clear();
    failed_ = false;
    discard_ = false;
    target_ = shown;
    name_ = name;
    folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0)
        return fail("create a file beside", errno);
    return start(false, false);
}

int SafeFileWriter::start(bool followLink, bool sweep)
{
    struct stat existing{};
    const bool exists = ::fstatat(folder_, name_.c_str(), &existing, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(existing.st_mode))
    {
        abandon();
        error_ = "refusing to replace " + target_ +
                 (S_ISLNK(existing.st_mode) ? ": a link, which is not written through" : ": not a regular file");
        return -1;
    }
    if (sweep)
        removed_ = RemoveStaleTemporaries(folder_, {name_});
    const int fd = CreateTemporary(folder_, name_, temporary_);
    if (fd < 0)
    {
        const int code = errno;
        abandon();
        return fail("create a file beside", code);
    }
    // A replaced file keeps its permissions.
    if (exists)
        ::fchmod(fd, existing.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (!file_)
    {
        const int code = errno;
        ::close(fd);
        abandon();
        return fail("write", code);
    }
    position_ = 0;
    return 0;
}

int SafeFileWriter::write(const void* data, size_t size)
{
    if (!file_ || failed_ || (!data && size))
        return -1;
    if (limit_ != INT64_MAX && (size > uint64_t(limit_) || position_ > limit_ - int64_t(size)))
    {
        error_ = "cannot write " + target_ + ": it would pass " + std::to_string(limit_) +
                 " bytes, the most a file written here holds";
        failed_ = true;
        return -1;
    }
    if (Fails(SafeFileFaults::Write, [&] { return size && std::fwrite(data, 1, size, file_) != size; }))
        return fail("write", errno);
    position_ += int64_t(size);
    return 0;
}

int SafeFileWriter::flush()
{
    if (!file_ || failed_)
        return -1;
    if (Fails(SafeFileFaults::Flush, [&] { return std::fflush(file_) != 0; }))
        return fail("write", errno);
    return 0;
}

int SafeFileWriter::seek(int64_t offset, int whence)
{
    if (!file_ || failed_)
        return -1;
    // fseeko flushes first and, when that fails, drops the buffered bytes: the stream's error flag is
    // then the only trace, so it is checked as well as the result.
    if (::fseeko(file_, off_t(offset), whence) != 0 || std::ferror(file_))
        return fail("write", errno);
    position_ = whence == SEEK_SET ? offset : int64_t(::ftello(file_));
    return 0;
}

int64_t SafeFileWriter::tell() const
{
    return file_ ? position_ : -1;
}

int SafeFileWriter::abandonFailed(const char* what)
{
    const int code = errno;
    abandon();
    return failed_ ? -1 : fail(what, code);
}

int SafeFileWriter::commit()
{
    if (!file_)
        return -1;
    if (discard_)
    {
        abandon();
        error_ = "not replacing " + target_ + ": what was written was marked as failed";
        failed_ = true;
        return -1;
    }
    // Whatever wrote to the stream behind the writer's back, a lost byte is never renamed into place.
    if (!failed_ && std::ferror(file_))
        fail("write", EIO);
    if (flush() < 0)
        return abandonFailed("write");
    // A file that already holds these bytes is left as it is: nothing is replaced, so nothing waits for
    // the disk (a game writes its unchanged settings at every start).
    if (HoldsTheSameBytes(folder_, name_, ::fileno(file_)))
    {
        abandon();
        return 0;
    }
    // A file that replaces nothing cannot lose an old one: while syncs are held, it goes into place
    // unsynced and reaches the disk later.
    const bool held = ::faccessat(folder_, name_.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 && SyncsHeld();
    if (!held && Fails(SafeFileFaults::Sync, [&] { return ::fsync(::fileno(file_)) != 0; }))
        return abandonFailed("write");
    // The file is closed whatever happens, so a test failure is checked only after.
    const bool closeFailed = std::fclose(std::exchange(file_, nullptr)) != 0;
    if (Fails(SafeFileFaults::Close, [&] { return closeFailed; }))
        return abandonFailed("write");
    if (Fails(SafeFileFaults::Rename,
              [&] { return ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0; }))
        return abandonFailed("replace");
    temporary_.clear();
    if (held)
        SyncLater(target_);
    else
        SyncFolder(folder_);
    abandon();
    return 0;
}

void SafeFileWriter::abandon()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty())
        ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
}

void HoldNewFileSyncs()
{
    std::lock_guard guard(Held().lock);
    Held().holding = true;
}

void SyncHeldFiles()
{
    std::vector<std::string> paths;
    {
        std::lock_guard guard(Held().lock);
        Held().holding = false;
        paths.swap(Held().paths);
    }
    for (const std::string& path : paths)
        SyncPlacedFile(path);
}

int WriteFileReplacing(const std::string& path, const void* data, size_t size, std::string* error)
{
    SafeFileWriter out;
    const int opened = out.open(path);
    out.reportRemovedTemporaries();
    const int result = opened < 0 || out.write(data, size) < 0 || out.commit() < 0 ? -1 : 0;
    if (result < 0 && error)
        *error = out.error();
    return result;
}

} // namespace Kavro
