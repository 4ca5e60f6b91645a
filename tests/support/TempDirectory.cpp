/*
 * Builds throwaway test directories and test data. Each TempDirectory gets its own folder under
 * the system temp path, and removes it with all its contents when destroyed. write and read move
 * whole binary files by a name relative to that folder. NoiseBytes and TextBytes produce
 * repeatable data from a seed, and FolderSnapshot records a folder tree so a test can compare it
 * before and after.
 */
#include "support/TempDirectory.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace OrvaneTest
{

TempDirectory::TempDirectory()
{
    // The process id keeps separate test processes apart, and this counter keeps several
    // directories in one process apart.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("orvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears anything left at the same name by an earlier process that had the same pid, so every
    // directory starts empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDirectory::~TempDirectory()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

void TempDirectory::write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const auto target = path_ / name;
    // Creating the parent lets name hold subfolders, for example "a/b.bin".
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> TempDirectory::read(const std::string& name) const
{
    std::ifstream in(path_ / name, std::ios::binary);
    // A file that cannot be opened yields an empty vector, because the iterator starts at its end.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed)
{
    // The same seed always gives the same bytes, so a failing case can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

std::vector<uint8_t> TextBytes(size_t size, uint32_t seed)
{
    static const char* const words[] = {"orvane ", "engine ", "script ", "sprite ", "[Init]\n", "= 1280\n", "text "};
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    // Each word is at most 7 bytes, so the last one can run past size by at most 6. The spare room
    // avoids a reallocation before the resize trims the overshoot.
    bytes.reserve(size + 8);
    while (bytes.size() < size)
    {
        // The 7 here must match the number of entries in words.
        for (const char* c = words[random() % 7]; *c; ++c)
            bytes.push_back(uint8_t(*c));
    }
    bytes.resize(size);
    return bytes;
}

std::string ReadTextFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        // The link test comes first because is_regular_file follows links. A link to a file would
        // otherwise be recorded by its contents.
        if (entry.is_symlink())
            entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else
            entries[name] = entry.is_regular_file() ? ReadTextFile(entry.path()) : "<folder>";
    }
    return entries;
}

} // namespace OrvaneTest
