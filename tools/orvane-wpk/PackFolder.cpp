#include "PackFolder.h"
#include "EntryName.h"

#include <kavro/PrintableName.h>
#include <kavro/Wpk2DigestIndex.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// One walk over a folder; chain holds the real paths of the folders being walked, outermost first.
class PackWalk
{
public:
    PackWalk(PackFiles& files, const fs::path& root) : files_(files), chain_{root} {}

    std::string walk(const fs::path& folder, const std::string& below);

private:
    std::string add(const fs::path& path, const std::string& name);
    std::string enter(const fs::path& path, const std::string& name);
    std::string leadsBack(const fs::path& path, const fs::path& real) const;

    PackFiles& files_;
    std::vector<fs::path> chain_;
};

// A path as a line shows it: its name may hold bytes a terminal acts on.
std::string Shown(const fs::path& path)
{
    return Kavro::PrintableName(path.string());
}

std::string CannotRead(const fs::path& path, const std::error_code& code)
{
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(path, ignored)))
        return "cannot read " + Shown(path) + ": a link to " + Shown(fs::read_symlink(path, ignored)) +
               ", which leads nowhere (" + code.message() + ")";
    return "cannot read " + Shown(path) + ": " + code.message();
}

// Found before the archive is begun, so the line names the file alone.
bool Readable(const fs::path& path, std::error_code& code)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
    {
        code = std::error_code(errno, std::generic_category());
        return false;
    }
    ::close(file);
    return true;
}

// Whether walking outer would come back to inner: outer is inner or a folder above it.
bool Holds(const fs::path& outer, const fs::path& inner)
{
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

std::string PackWalk::walk(const fs::path& folder, const std::string& below)
{
    std::error_code code;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        entries.push_back(it->path());
    if (code)
        return "cannot list " + Shown(folder) + ": " + code.message();
    // Named in order, so a failure names the same path every time.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& path : entries)
    {
        const std::string name = below + path.filename().string();
        const fs::file_status status = fs::status(path, code);
        if (code)
            return CannotRead(path, code);
        std::string error;
        if (fs::is_directory(status))
            error = enter(path, name);
        else if (fs::is_regular_file(status))
            error = add(path, name);
        else
            error = "cannot pack " + Shown(path) + ": neither a file nor a folder";
        if (!error.empty())
            return error;
    }
    return {};
}

std::string PackWalk::enter(const fs::path& path, const std::string& name)
{
    std::error_code code;
    const fs::path real = fs::canonical(path, code);
    if (code)
        return CannotRead(path, code);
    if (std::string loop = leadsBack(path, real); !loop.empty())
        return loop;
    chain_.push_back(real);
    std::string error = walk(path, name + "/");
    chain_.pop_back();
    return error;
}

// A folder reached again through a link would be walked for ever.
std::string PackWalk::leadsBack(const fs::path& path, const fs::path& real) const
{
    for (const fs::path& walked : chain_)
        if (Holds(real, walked))
        {
            std::error_code ignored;
            return "cannot pack " + Shown(path) + ": a link to " + Shown(fs::read_symlink(path, ignored)) +
                   ", which leads back to " + Shown(real) + ", a folder it lies in";
        }
    return {};
}

std::string PackWalk::add(const fs::path& path, const std::string& name)
{
    std::error_code code;
    const uint64_t size = fs::file_size(path, code);
    if (code)
        return CannotRead(path, code);
    if (size > UINT32_MAX)
        return Shown(path) + " is 4 GiB or larger";
    if (!Readable(path, code))
        return CannotRead(path, code);
    const std::string stored = Kavro::Wpk2DigestIndex::lowerCaseName(name);
    if (const std::string fault = EntryNameFault(stored); !fault.empty())
        return "cannot pack " + Shown(path) + ": its name in the archive " + fault;
    const auto [twin, added] = files_.emplace(stored, PackSource{path, size});
    if (!added)
        return Shown(twin->second.path) + " and " + Shown(path) + " both become " + Kavro::PrintableName(stored);
    return {};
}

} // namespace

std::string ListPackFiles(const fs::path& directory, PackFiles& files)
{
    std::error_code code;
    const fs::path real = fs::canonical(directory, code);
    if (code)
        return CannotRead(directory, code);
    return PackWalk(files, real).walk(directory, "");
}
